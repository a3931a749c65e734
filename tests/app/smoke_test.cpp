/*
 * Checks that tests run with their configuration folder under /tmp.
 */
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(Support, ConfigFolderIsPrivate)
{
    EXPECT_TRUE(qEnvironmentVariable("XDG_CONFIG_HOME").contains(QStringLiteral("/tmp")));
}
