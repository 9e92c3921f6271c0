#ifndef TESTS_SUPPORT_CLOSED_PORT_H_
#define TESTS_SUPPORT_CLOSED_PORT_H_

// A port on 127.0.0.1 where nothing listens: connections to it are refused. The port stays bound
// (never listening) until the process ends, so that no server of a test running meanwhile, in this
// process or another, can be given it. Each call gives another port. Any thread.
unsigned short ClosedPort();

// A port on 127.0.0.1 with a listener that never accepts: the kernel completes a client's TCP
// connection into its backlog, and nothing is ever read or said on it, so a TLS handshake stalls
// at its first message. Held until the process ends; each call gives another port. Any thread.
unsigned short SilentPort();

#endif  // TESTS_SUPPORT_CLOSED_PORT_H_
