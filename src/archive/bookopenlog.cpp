/*
 * Defines the category; by default it drops debug messages and passes info and above.
 */
#include "archive/bookopenlog.h"

Q_LOGGING_CATEGORY(lcBookOpen, "tarvello.bookopen", QtInfoMsg)
