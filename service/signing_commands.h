#ifndef SERVICE_SIGNING_COMMANDS_H_
#define SERVICE_SIGNING_COMMANDS_H_

#include <string>
#include <vector>

// The service's commands for signed releases; the arguments are those after the command's name,
// the result is the process's exit status. Main thread only.

// `corvanta-update-service keygen --out FILE`: makes an Ed25519 key pair, writes the private key
// to FILE (a new file, mode 0600; an existing FILE is never replaced) and prints the public key
// as the launcher's CORVANTA_RELEASE_KEYS takes it. 0 made, 1 failed, 2 bad arguments.
int RunKeygenCommand(const std::vector<std::string>& arguments);

// `corvanta-update-service resign --releases DIR --product P --branch B --sign-key FILE...
// [--expires-days N]`: signs the release a published branch serves again, with the branch's next
// sequence number and a new expiry, and switches the branch's signed metadata to it in one rename.
// 0 signed, 1 failed, 2 bad arguments, 3 a publish or re-signing of the branch is running.
int RunResignCommand(const std::vector<std::string>& arguments);

#endif  // SERVICE_SIGNING_COMMANDS_H_
