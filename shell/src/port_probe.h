// A quick look whether anything listens on a loopback port, before the slower clean-up asks the
// system's tools who does. Any thread.
#pragma once

namespace tidora::shell {

// True when this process could bind 127.0.0.1:PORT right now (with SO_REUSEADDR, so a closed
// connection still waiting out TIME_WAIT does not count as a listener). The socket is closed again
// at once; false also when no socket can be made.
bool loopback_port_is_free(int port);

}  // namespace tidora::shell
