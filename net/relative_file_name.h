#ifndef NET_RELATIVE_FILE_NAME_H_
#define NET_RELATIVE_FILE_NAME_H_

#include <string>

// The rules for the file names of the service's list, which are joined to the install folder and
// written or deleted there. One source per system: what a name can reach, and which names are the
// same file, differ (relative_file_name_linux.cc, relative_file_name_win.cc). Any thread.

// The mark every name the launcher makes for itself beside the listed files starts with (its
// partial downloads and their record): no listed name may use it.
inline constexpr char kDownloadNameMark[] = ".corvanta-download-";

// True when `filename` names a file inside the folder it is joined to, and none of the launcher's
// own. Linux: not empty, not absolute, no ".." component, a last component that is a name (not
// empty, not "."), and no component that starts with kDownloadNameMark. Windows, furthermore:
// UTF-8, no drive, root or UNC/device prefix, no ':' (alternate data streams), no control
// character, no ".." with either separator, no component ending in a dot or a space, no reserved
// device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9, COM and LPT with a superscript digit) in any
// component, with any extension and in any case, and the mark in no case either.
bool IsUsableRelativeFilename(const std::string& filename);

// The file a usable name stands for, spelt one way, so that two names of one file give the same
// key: the components without empty and "." ones, joined by "/". On Windows the separators are
// "/" and "\" and the key is upper case, as the file system compares names.
std::string FileKey(const std::string& filename);

#endif  // NET_RELATIVE_FILE_NAME_H_
