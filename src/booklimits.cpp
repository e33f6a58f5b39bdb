/*
 * Gives the default limits; no setting is read here.
 */
#include "booklimits.h"

BookLimits BookLimits::fromSettings()
{
    return BookLimits();
}
