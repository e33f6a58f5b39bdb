// The records a page hands the bridge: the input is a JSON object, read as
// the page's script object arrives (a map of plain values, or of lists and
// maps, which the bridge refuses). A record the bridge takes holds only plain
// values within the limits, and is taken under any larger limits too.

#include "archive/booklimits.h"
#include "fuzzsupport.h"
#include "store/jsonparser.h"
#include "webviewcppbinding.h"

namespace {

BookLimits smallLimits()
{
    BookLimits limits;
    limits.maxBridgeTextLength = 64;
    limits.maxBridgeRecordBytes = 1024;
    return limits;
}

bool withinLimits(const QVariantMap &record, const BookLimits &limits)
{
    if (record.size() > 32 || WebViewCPPBinding::recordBytes(record) > limits.maxBridgeRecordBytes)
        return false;
    for (auto it = record.cbegin(); it != record.cend(); ++it) {
        const QVariant &value = it.value();
        if (it.key().size() > 64 || value.type() == QVariant::Map || value.type() == QVariant::List)
            return false;
        if (value.type() == QVariant::String && value.toString().size() > limits.maxBridgeTextLength)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzSupport::prepare();
    static const BookLimits small = smallLimits();
    bool ok = false;
    const QVariantMap record = JsonParser().parseObject(FuzzSupport::bytes(data, size), &ok);
    if (!ok)
        return 0;
    QString why;
    const bool taken = WebViewCPPBinding::isPlainRecord(record, small, &why);
    FuzzSupport::check(taken == why.isEmpty(), "a refused record has no reason, or a taken one has one");
    if (taken) {
        FuzzSupport::check(withinLimits(record, small), "the bridge takes a record beyond its limits");
        FuzzSupport::check(WebViewCPPBinding::isPlainRecord(record), "a record taken under small limits is refused under the defaults");
    }
    return 0;
}
