#pragma once

namespace corvane::shots {

// The state a shot's app starts in: a first launch (the consent sheet), with data collection
// accepted, the same against a backend that offers a newer release, without a Secret Service, or
// with one that reads but stores nothing.
enum class Launch { firstRun, consented, updateOffered, noKeyring, keyringRefusesWrites };

}  // namespace corvane::shots
