/*
 * Replaces QTextLine::cursorToX in the process. The definition here is bound before Qt's, and Qt's
 * own is looked up once with RTLD_NEXT. The address range of QtWebKit's code is found among the
 * loaded modules. A call whose return address lies in that range, asking for the cursor at either
 * end of the line's text, may get a corrected answer; every other call gets Qt's.
 */
#include "page/webkittextmeasure.h"

#include <QTextLine>
#include <QtGlobal>

#include <cstdint>
#include <cstring>
#include <dlfcn.h>
#include <link.h>

namespace {

using CursorToX = qreal (*)(const QTextLine *, int *, QTextLine::Edge);
constexpr char kCursorToXSymbol[] = "_ZNK9QTextLine9cursorToXEPiNS_4EdgeE";
// Qt keeps positions in 1/64 pixel.
constexpr qreal kTolerance = 1.0 / 32;

struct CodeRange {
    uintptr_t begin = 0;
    uintptr_t end = 0;
};

int findWebKitCode(dl_phdr_info *info, size_t, void *data)
{
    // Returning 0 goes on to the next module; returning 1 stops at the first one whose name
    // matches.
    if (!info->dlpi_name || !std::strstr(info->dlpi_name, "libQt5WebKit.so"))
        return 0;
    auto *range = static_cast<CodeRange *>(data);
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr) &header = info->dlpi_phdr[i];
        if (header.p_type != PT_LOAD || !(header.p_flags & PF_X))
            continue;
        const uintptr_t begin = info->dlpi_addr + header.p_vaddr;
        // The range spans from the lowest executable segment to the end of the highest. When no
        // module matches, begin and end stay 0, and no caller falls within the range.
        if (!range->begin || begin < range->begin)
            range->begin = begin;
        range->end = qMax<uintptr_t>(range->end, begin + header.p_memsz);
    }
    return 1;
}

struct Binding {
    CursorToX qtCursorToX = nullptr;
    CodeRange webKit;

    Binding()
    {
        qtCursorToX = reinterpret_cast<CursorToX>(dlsym(RTLD_NEXT, kCursorToXSymbol));
        if (!qtCursorToX)
            qFatal("QTextLine::cursorToX of Qt is not found: %s", dlerror());
        dl_iterate_phdr(findWebKitCode, &webKit);
    }

    bool fromWebKit(const void *caller) const
    {
        const auto address = reinterpret_cast<uintptr_t>(caller);
        return address >= webKit.begin && address < webKit.end;
    }
};

// Made at the first call, when QtWebKit (linked to the program) is loaded.
const Binding &binding()
{
    static const Binding instance;
    return instance;
}

bool near(qreal a, qreal b)
{
    return qAbs(a - b) < kTolerance;
}

} // namespace

qreal QTextLine::cursorToX(int *cursorPos, Edge edge) const
{
    const Binding &qt = binding();
    // Kept because Qt's call may move *cursorPos.
    const int asked = *cursorPos;
    const qreal x = qt.qtCursorToX(this, cursorPos, edge);
    if (!qt.fromWebKit(__builtin_return_address(0)))
        return x;
    const int first = textStart();
    const int last = first + textLength();
    if (first == last || (asked != first && asked != last))
        return x;
    const qreal left = naturalTextRect().left();
    const qreal right = left + horizontalAdvance();
    if (near(x, left) || near(x, right))
        return x;
    // E.g. for a line from 0 to 4 with left 10 and advance 30: asked 0, Qt answers 34, which is
    // inside. The cursor at 4 answers 10, the left edge, so 40 is returned and the two ends lie 30
    // apart.
    int other = asked == first ? last : first;
    const qreal otherX = qt.qtCursorToX(this, &other, edge);
    if (near(otherX, left))
        return right;
    if (near(otherX, right))
        return left;
    return x;
}

bool WebKitTextMeasure::isActive()
{
    const Binding &qt = binding();
    if (!qt.qtCursorToX || !qt.webKit.begin)
        return false;
    // The name must be bound to this definition, in this module.
    Dl_info own{};
    Dl_info bound{};
    void *boundAddress = dlsym(RTLD_DEFAULT, kCursorToXSymbol);
    // A function of this module and the definition the default lookup binds the symbol to must lie
    // in the same loaded object.
    return boundAddress && dladdr(reinterpret_cast<void *>(&near), &own) && dladdr(boundAddress, &bound)
            && own.dli_fbase == bound.dli_fbase;
}
