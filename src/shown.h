// A field of the input as a message shows it.
#ifndef ZENICORR_SHOWN_H_
#define ZENICORR_SHOWN_H_

#include <string>
#include <string_view>

// How a field is shown in a message: in quotes, cut when long, with control characters and
// bytes that are not UTF-8 escaped, so that a hostile file cannot drive the terminal that
// shows the message.
std::string shown(std::string_view field);

#endif  // ZENICORR_SHOWN_H_
