// fixture Mid
