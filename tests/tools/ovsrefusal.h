// The storage tool suites' check of a refused description: the build of a
// manifest whose line reads d.json fails with the error logged and the line
// named, leaves the earlier output as it was and adds no file to the test's
// folder.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "tools/ovstoolfixture.h"

namespace ovstooltest {

class OvsRefusalTest : public OvsToolTest {
protected:
    // Writes json as d.json and "earlier output" as out.ovs, builds the
    // manifest and expects: failure, the error and "line N: " of the
    // manifest in the log, out.ovs unchanged, and exactly files files in
    // the folder.
    void ExpectRefused(const std::string& manifest, int line, const std::string& json, const std::wstring& error,
                       size_t files) {
        m_Session.GetLog().Clear();
        WriteFile("d.json", json);
        WriteFile("out.ovs", "earlier output");
        EXPECT_EQ(Build(manifest), 1) << json;
        EXPECT_TRUE(Logged(error)) << json << "\n" << std::string(Errors().begin(), Errors().end());
        EXPECT_TRUE(Logged(Wide(PathOf("test.manifest")) + L": line " + std::to_wstring(line) + L": "))
            << "the manifest line is named";
        EXPECT_EQ(ReadFile("out.ovs"), "earlier output") << json;
        size_t found = 0;
        for (const auto& entry : fs::directory_iterator(m_Dir)) {
            (void)entry;
            found++;
        }
        EXPECT_EQ(found, files) << "only the test's own files are left: " << json;
    }
};

}  // namespace ovstooltest
