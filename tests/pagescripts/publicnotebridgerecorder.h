#ifndef PUBLICNOTEBRIDGERECORDER_H
#define PUBLICNOTEBRIDGERECORDER_H

#include "bridgerecorder.h"

// A bridge that also offers a viewer for other users' public notes.
class PublicNoteBridgeRecorder : public BridgeRecorder
{
    Q_OBJECT

public:
    using BridgeRecorder::BridgeRecorder;

    Q_INVOKABLE bool showPublicNote(const QVariantMap &data)
    {
        Call call;
        call.method = QStringLiteral("showPublicNote");
        call.data = data;
        calls << call;
        return true;
    }
};

#endif // PUBLICNOTEBRIDGERECORDER_H
