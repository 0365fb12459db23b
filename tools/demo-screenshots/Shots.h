#pragma once

#include <span>

#include "Shot.h"

namespace corvane::shots {

// Every shot, in the order they are taken.
//
// Adding a shot is one entry in the table (Shots.cpp): the file name, the state before launch,
// the steps after it, written with the Driver's helpers (each waits for its condition, never a
// fixed time, and fails the run naming what did not come), and optionally answers of the backend
// that differ from the development backend's own (a held request, a refusal, an edited answer):
//
//   {"settings", Launch::consented, [](Driver& d) {
//      d.click("settingsButton");
//      d.waitVisible("settingsScreen");
//    }},
//
//   {"online-limit-alert", Launch::consented,
//    [](Driver& d) { ... },
//    [](ShotBackend& b) { b.refuse("/v1/vpn/config", 429, "concurrent_limit_reached"); }},
//
// Launch::firstRun starts as a first launch (the consent sheet), Launch::consented with data
// collection accepted, Launch::updateOffered the same against a backend that offers a newer
// release; Launch::noKeyring without a Secret Service, Launch::keyringRefusesWrites with one
// that reads but stores nothing. A shot that needs an account signs in through the screens
// (signInOnTheMeTab), with a fresh account or with the development backend's seeded demo account
// and its referral data.
std::span<const Shot> allShots();

}  // namespace corvane::shots
