#pragma once
// A readable plain-text copy of a stored message body: a line-by-line
// stripper of HTML tags, style and script blocks and character references,
// and the file converter that writes the stripped lines beside the body
// file. Also two small folder helpers of the configuration wizard.
#include <string>

// Strips one line in place. inBlock is True while the lines lie inside a
// style or script block that began on an earlier line; the converter keeps
// one flag per file. Every step is one pass over the line.
void StripHtmlLine(std::string& line, bool& InBlock);

// Replaces the character references of a line whose tags are already gone,
// in one pass from left to right (what a reference gives is not read again):
// amp, lt, gt, quot, apos and nbsp by name (letter case ignored; all but apos
// also without their ";", as browsers take them) and decimal or hexadecimal
// numbers, which become GBK text ("?" for a character GBK lacks or a number
// that names no character). Any other "&" stays as it is.
void DecodeHtmlEntities(std::string& line);

// Writes the stripped lines of the file to the path without its extension
// plus ".txt" (the path + ".txt" when the file name has no extension), runs
// of empty lines shrunk to one. With WebPagesOnly set only files with a
// web-page extension are converted, and the source is deleted afterwards.
// Nothing is written when the source cannot be read, the target cannot be
// created, or the target would be the source itself; a target that could
// not be written whole is removed. True when the copy was written; false
// otherwise, with the cause in errno (0 when nothing was to be done).
bool HtmlFileToText(const std::string& path, bool WebPagesOnly);

// The folder the dialog that picks the mail program starts in.
std::string GetWindowsDir();
// True when the path exists and is a folder.
bool FolderExists(const std::string& path);
