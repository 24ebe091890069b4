#pragma once
// Between the program and the browser engine's own program (lumi-web, in the program folder).
//
// The engine runs in a program of its own, started when the web side is first opened and ended a
// while after it was closed: the engine cannot be taken out of a running process, and its part in
// the process that loaded it (with its helper processes) would stay for the rest of the day. Its
// page lives in a window of that program, which the panel takes in as a child window.
//
// They speak in lines of text, a word and its argument. The program writes to the engine's
// standard input:
//   go URL | reload | stop | back | forward | size W H | show | hide | script TEXT
// and the engine answers on its standard output:
//   window ID          its page's window (again when that window was made anew)
//   refused WHY        it cannot draw a page here, and ends
//   url URL            the page's address changed
//   history B F        whether back (B) and forward (F) have a page to go to (0 or 1)
//   complete URL       a page finished loading
//   ended R            the page's process ended; R 1: the page is opened again, 0: it stays empty
//   download NAME      the page asked to save a file, which was refused
//   focus              the page took the keyboard (a click into it)
//   result TEXT        what a script gave, as text (tests)
//   log TEXT           a line for the program's log
// The end of its standard input ends the engine's program.
#include <string>
#include <string_view>

namespace plat::ui::webhost {

inline constexpr const char* kProgramFile = "lumi-web";

// One line of the protocol: the word, a blank and the argument, line breaks of the argument made
// blanks.
inline std::string line(std::string_view word, std::string_view argument = {})
{
    std::string out(word);
    if (!argument.empty()) {
        out += ' ';
        for (char c : argument)
            out += (c == '\n' || c == '\r') ? ' ' : c;
    }
    out += '\n';
    return out;
}

// Splits a line (without its line break) into its word and argument.
inline void split(std::string_view l, std::string& word, std::string& argument)
{
    const size_t blank = l.find(' ');
    word = std::string(l.substr(0, blank));
    argument = blank == std::string_view::npos ? std::string() : std::string(l.substr(blank + 1));
}

} // namespace plat::ui::webhost
