// The engine's debug output: one line per call, as the front-end's log
// reader expects them ("ERROR: ...\r\n").
#pragma once

void RdsLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
