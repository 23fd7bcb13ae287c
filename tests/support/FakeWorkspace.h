#pragma once

#include "platform/Workspace.h"

#include <QStringList>

namespace quorvel::test {

class FakeWorkspace : public Workspace {
public:
    QStringList opened;
    QStringList urls;
    QStringList revealed;
    int activations = 0;
    void openFile(const QString& path) override { opened << path; }
    void openUrl(const QString& url) override { urls << url; }
    void revealInFileViewer(const QString& path) override { revealed << path; }
    void activateSelf() override { ++activations; }
};

} // namespace quorvel::test
