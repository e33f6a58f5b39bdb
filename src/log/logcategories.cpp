/*
 * Defines the four declared logging categories, each enabled from info level up.
 */
#include "log/logcategories.h"

Q_LOGGING_CATEGORY(lcStore, "tarvello.store", QtInfoMsg)
Q_LOGGING_CATEGORY(lcBook, "tarvello.book", QtInfoMsg)
Q_LOGGING_CATEGORY(lcReader, "tarvello.reader", QtInfoMsg)
Q_LOGGING_CATEGORY(lcHome, "tarvello.home", QtInfoMsg)
