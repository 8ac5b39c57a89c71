#pragma once

// Waits ms milliseconds while the event loop keeps running (timers, serial data, clicks),
// without spinning a core. Waits nest. ms <= 0 handles the pending events once.
void PauseMs(int ms);

// How many PauseMs waits are running now, nested ones counted.
int PauseDepth();
