// TCP ports on 127.0.0.1 for tests that start real servers.
#pragma once

namespace kvx::test {

// A port that was free a moment ago (0 when none could be had).
int FreePort();
// Whether something accepts connections on `port` now.
bool PortAccepts(int port);

}  // namespace kvx::test
