/*
 * Builds the smallest stream manifests of each kind that a media back end will treat as adaptive
 * streams. Each one points at a single outside location: the HLS list at its one segment, the DASH
 * manifest at its base URL.
 */
#include "streamingmanifest.h"

namespace StreamingManifest {

QByteArray hlsPlaylist(const QUrl &segment)
{
    // There is one 10-second segment, matching TARGETDURATION. ENDLIST marks the list complete, so
    // it reads as a finished on-demand playlist rather than a live one.
    return "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:10\n#EXT-X-MEDIA-SEQUENCE:0\n#EXTINF:10.0,\n"
            + segment.toEncoded() + "\n#EXT-X-ENDLIST\n";
}

QByteArray dashManifest(const QUrl &base)
{
    const QByteArray presentation = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                    "<MPD xmlns=\"urn:mpeg:dash:schema:mpd:2011\" type=\"static\" mediaPresentationDuration=\"PT10S\""
                                    " minBufferTime=\"PT1S\" profiles=\"urn:mpeg:dash:profile:isoff-on-demand:2011\">";
    const QByteArray period = "<Period><AdaptationSet mimeType=\"audio/mp4\" codecs=\"mp4a.40.2\">"
                              "<Representation id=\"a\" bandwidth=\"64000\"><SegmentBase indexRange=\"0-100\">"
                              "<Initialization range=\"0-50\"/></SegmentBase></Representation></AdaptationSet></Period></MPD>\n";
    // The BaseURL sits between the MPD's opening tag and the Period, so the representation's byte
    // ranges refer to the file at base.
    return presentation + "<BaseURL>" + base.toEncoded() + "</BaseURL>" + period;
}

} // namespace StreamingManifest
