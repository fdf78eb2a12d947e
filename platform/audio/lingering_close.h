// Closing a sound stream a moment late, so that a track change never leaves
// the sound server's sink without a stream. A sink left without one relaxes
// to its longest latency and renders up to two seconds of silence ahead; a
// sink that cannot take that back (a null sink, a network sink, one being
// recorded) then makes the next track wait behind it. A stream handed here
// has been silenced by its owner and stays connected until the next stream
// plays, a moment passes, or the program ends.
#pragma once

#include <cstdint>
#include <functional>

namespace platform {

// How long a silenced stream stays when no other follows it.
constexpr uint32_t kLingerMs = 1500;

// Runs `close` (on a thread of its own) once the next stream plays, or after
// linger_ms, or at exit, whichever comes first. The result names the wait.
uint64_t CloseLater(std::function<void()> close, uint32_t linger_ms = kLingerMs);

// The stream was taken back into use: its close, if still waiting, is dropped.
void KeepOpen(uint64_t wait);

// A stream started playing: the lingering ones may go now.
void CloseLingering();

// For tests: how many closes are still waiting.
int LingeringCount();

}  // namespace platform
