/*
 * Packs and unpacks the three header bytes of a bridge fuzz input. The call byte is read modulo
 * the six calls. An answer byte holds the button in its low two bits and the category above them,
 * so answer(Delete, 3) is 1 | 12 = 13.
 */
#include "bridgefuzzinput.h"

namespace BridgeFuzzInput {

namespace {

constexpr int kCalls = 6;
constexpr int kCategories = 5;

} // namespace

char answer(Button button, int category)
{
    return char(int(button) | (category << 2));
}

QByteArray make(Call call, char first, char second, const QByteArray &record)
{
    return QByteArray(1, char(call)) + first + second + record;
}

Call callOf(char byte)
{
    return Call(quint8(byte) % kCalls);
}

Button buttonOf(char byte)
{
    return Button(quint8(byte) & 3);
}

int categoryOf(char byte)
{
    return (quint8(byte) >> 2) % kCategories;
}

} // namespace BridgeFuzzInput
