// The command processor's flags, for tests that run the output without the driver.
int verboseOutput = 0;
int uciMode = 0;
int postOutput = 0;
int traceMode = 0;
int lastSearchScore = 10000;
