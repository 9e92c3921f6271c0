#ifndef TESTS_SUPPORT_CLOSED_PORT_H_
#define TESTS_SUPPORT_CLOSED_PORT_H_

// A port on 127.0.0.1 where nothing listens: connections to it are refused. The port stays bound
// (never listening) until the process ends, so that no server of a test running meanwhile, in this
// process or another, can be given it. Each call gives another port. Any thread.
unsigned short ClosedPort();

#endif  // TESTS_SUPPORT_CLOSED_PORT_H_
