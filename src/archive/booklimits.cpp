/*
 * Builds BookLimits from its defaults, letting each member be replaced by an integer stored in the
 * "bookLimits/" group under the member's own name. Each read passes the current default as the
 * fallback, so a missing key leaves the member unchanged. So does a stored zero, a negative number
 * or a value too large for the member's type.
 */
#include "archive/booklimits.h"

#include "singleton.h"
#include "tmpappsettings.h"

#include <limits>

namespace {

const QString kGroup = QStringLiteral("bookLimits/");

// A stored value replaces the default only when it is a positive number.
template <typename T>
void read(TmpAppSettings *settings, const char *key, T *value)
{
    // The stored value is read as a 64-bit integer whatever the member's type, and anything that
    // is not a number converts to 0. With "maxRatio" stored as 250, maxRatio becomes 250. With
    // 3000000000 stored, the value exceeds int's maximum and maxRatio keeps 100.
    const qlonglong stored = settings->storedValue(kGroup + QLatin1String(key), qlonglong(*value)).toLongLong();
    // The comparison runs in qlonglong, so for qint64 members only the lower test can reject.
    if (stored > 0 && stored <= std::numeric_limits<T>::max())
        *value = T(stored);
}

} // namespace

BookLimits BookLimits::fromSettings()
{
    // Uses the application-wide settings instance; the overload below reads from any settings
    // object passed in.
    return fromSettings(Singleton<TmpAppSettings>::instance());
}

BookLimits BookLimits::fromSettings(TmpAppSettings *settings)
{
    BookLimits limits;
    // Keys are the member names spelled exactly, so a key spelled any other way is never read.
    read(settings, "maxTotalBytes", &limits.maxTotalBytes);
    read(settings, "ratioFloorBytes", &limits.ratioFloorBytes);
    read(settings, "maxRatio", &limits.maxRatio);
    read(settings, "maxPathDepth", &limits.maxPathDepth);
    read(settings, "maxNameLength", &limits.maxNameLength);
    read(settings, "maxXmlItems", &limits.maxXmlItems);
    read(settings, "maxTextLength", &limits.maxTextLength);
    read(settings, "maxTocDepth", &limits.maxTocDepth);
    read(settings, "maxFallbackChain", &limits.maxFallbackChain);
    read(settings, "maxEntries", &limits.maxEntries);
    read(settings, "maxElementDepth", &limits.maxElementDepth);
    read(settings, "maxSvgUseExpansion", &limits.maxSvgUseExpansion);
    read(settings, "maxResourceBytes", &limits.maxResourceBytes);
    read(settings, "maxFontBytes", &limits.maxFontBytes);
    read(settings, "maxImageBytes", &limits.maxImageBytes);
    read(settings, "maxDocumentBytes", &limits.maxDocumentBytes);
    read(settings, "maxElements", &limits.maxElements);
    read(settings, "maxTableCells", &limits.maxTableCells);
    read(settings, "maxFilterPrimitives", &limits.maxFilterPrimitives);
    read(settings, "maxFilterOrder", &limits.maxFilterOrder);
    read(settings, "maxPathSegments", &limits.maxPathSegments);
    read(settings, "maxDashedShapes", &limits.maxDashedShapes);
    read(settings, "maxCombiningMarks", &limits.maxCombiningMarks);
    read(settings, "maxWordLength", &limits.maxWordLength);
    read(settings, "maxBlockLength", &limits.maxBlockLength);
    read(settings, "maxBlockDirectionChanges", &limits.maxBlockDirectionChanges);
    read(settings, "maxAnimationRepeats", &limits.maxAnimationRepeats);
    read(settings, "maxPageFontBytes", &limits.maxPageFontBytes);
    read(settings, "maxImagePixels", &limits.maxImagePixels);
    read(settings, "maxPagePixels", &limits.maxPagePixels);
    read(settings, "maxImportDepth", &limits.maxImportDepth);
    read(settings, "maxPageStyleSheets", &limits.maxPageStyleSheets);
    read(settings, "maxPageFrames", &limits.maxPageFrames);
    read(settings, "maxFrameNesting", &limits.maxFrameNesting);
    read(settings, "maxGeneratedContentLength", &limits.maxGeneratedContentLength);
    read(settings, "maxAnimationIterations", &limits.maxAnimationIterations);
    read(settings, "maxBridgeTextLength", &limits.maxBridgeTextLength);
    read(settings, "maxBridgeRecordBytes", &limits.maxBridgeRecordBytes);
    read(settings, "maxBridgeCallsPerSecond", &limits.maxBridgeCallsPerSecond);
    read(settings, "maxUnansweredMs", &limits.maxUnansweredMs);
    read(settings, "maxResidentBytes", &limits.maxResidentBytes);
    read(settings, "maxPreparationMs", &limits.maxPreparationMs);
    return limits;
}
