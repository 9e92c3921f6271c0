#ifndef NET_BUILT_IN_CERTIFICATES_H_
#define NET_BUILT_IN_CERTIFICATES_H_

// The trust anchors built into the program, as PEM text, in the order they are added to every TLS
// context. Generated at build time from net/certs/ (file name order). Constant; any thread.
extern const char* const kBuiltInCertificates[];
extern const int kBuiltInCertificateCount;

#endif  // NET_BUILT_IN_CERTIFICATES_H_
