// Line n of any text file, through a cache shared by every file of the process, and
// the reading of whole text files into arrays of text fields.
//
// Cache: up to kTextCacheFiles file names (kTextCacheNameLength characters each, compared
// without trailing blanks) and one array of kTextCacheLines lines of kTextCacheLineLength
// characters shared by them; each file takes the next free lines when it is first asked for,
// and keeps them, with the lines it had then, for the rest of the process. A missing or
// unreadable file is cached with no lines.
//
// Answers of chtext for a line outside the file (n <= 0 or n above its line count): the text
//   "No text in file \"" + trimmed name + "\" at line " + int_to_text(n) padded to 30
// followed by "(file not found)" when this call found the file missing or unreadable, cut to
// kTextCacheLineLength characters.
//
// Fatal messages (routine "chtext (chtexg)"), then the program stops:
//   an eleventh file:  Cannot load "<name>" - maximum of 10 files only.
//   lines run out:     Internal array "texte" too small (1000) to load file "<name>".
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace kvx {

inline constexpr int kTextCacheFiles = 10;
inline constexpr int kTextCacheLines = 1000;
inline constexpr std::size_t kTextCacheNameLength = 200;
inline constexpr std::size_t kTextCacheLineLength = 70;
// Field into which read_text_file reads each line before storing it.
inline constexpr std::size_t kTextFileLineField = 128;

// Line n of the file `name` (already resolved) into the field `text` (cut or padded to its
// size); `length` its trimmed length.
void chtext(std::string_view name, int n, std::string& text, int& length);
// chtext on ?TXT/texte.$KVXLANG and ?TXT/textg.$KVXLANG, each name resolved once per process.
void chtext_texte(int n, std::string& text, int& length);
void chtext_textg(int n, std::string& text, int& length);

// Reads the lines of the file named by the pattern `name` into `lines`, each line cut or padded
// to its element's size (and to kTextFileLineField characters first). count: the lines read;
// status: 0 read to the end of the file (or to a read error); 1 the file does not exist; an
// opensq error code when it cannot be opened; -1 when it has more than `maximum` lines (count
// is then maximum + 1, the first maximum lines stored). `maximum` counts at most lines.size().
void read_text_file(std::string_view name, std::span<std::string> lines, int maximum, int& count,
                    int& status);
// read_text_file on ?CFG/ + the trimmed name (the file searched along the CFG search path).
void read_cfg_file(std::string_view name, std::span<std::string> lines, int maximum, int& count,
                   int& status);

// Empties the cache and forgets the resolved catalogue names, for tests.
void reset_text_cache_for_tests();

}  // namespace kvx
