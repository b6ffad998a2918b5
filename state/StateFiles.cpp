#include "StateFiles.h"

#include "TextFile.h"

std::string ReadStateText(const std::string& name) {
    return ReadFirstLine(name);
}

void WriteStateText(const std::string& name, std::string_view text) {
    ReplaceFileContents(name, text);
}

bool StateFileExists(const std::string& name) {
    return PathExists(name);
}
