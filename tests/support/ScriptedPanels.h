/*
 * Answers the folder and save panels from preset fields and keeps the options of each call. An
 * answer is not used up: it is given again until the test changes it.
 */
#pragma once

#include "platform/Panels.h"

#include <vector>

namespace quorvel::test {

class ScriptedPanels : public Panels {
public:
    std::optional<QString> answer;
    std::vector<FolderPanelOptions> shown;
    std::optional<QString> chooseFolder(const FolderPanelOptions& options) override
    {
        shown.push_back(options);
        return answer;
    }
    std::optional<QString> saveAnswer;
    std::vector<SavePanelOptions> saveShown;
    std::optional<QString> chooseSaveFile(const SavePanelOptions& options) override
    {
        saveShown.push_back(options);
        return saveAnswer;
    }
};

} // namespace quorvel::test
