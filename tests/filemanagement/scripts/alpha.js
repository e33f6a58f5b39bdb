// fixture alpha
