// fixture Zeta
