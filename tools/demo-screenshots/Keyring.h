#pragma once

namespace corvane::shots {

// The desktop keyring a shot starts with.
enum class Keyring {
  open,           // keeps what it is given
  unavailable,    // no Secret Service on the bus
  refusesWrites,  // reads (finding nothing) but stores nothing
};

}  // namespace corvane::shots
