#ifndef PENDINGEVENTS_H
#define PENDINGEVENTS_H

// Runs the events already due on this thread, and those they post in turn,
// until none is left: posted and queued calls, timers that have expired
// (zero timers among them) and objects deleted later, at this loop level
// too. What a finished piece of work still had to say has been said then,
// and what it released is gone.
void runPendingEvents();

#endif // PENDINGEVENTS_H
