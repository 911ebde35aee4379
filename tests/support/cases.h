// A table of cases run as a parameterised test, so that every case runs, and fails, on its own: an
// ASSERT in one case ends that case alone, and each case is named in the test's name.
#pragma once

#include <QChar>
#include <QString>
#include <cstddef>
#include <gtest/gtest.h>
#include <span>
#include <string>
#include <type_traits>

namespace testing_support {

// A case's description as part of a test's name: each character but a letter or digit becomes "_".
inline std::string caseName(const QString& description)
{
    std::string name;
    for (const QChar c : description)
        name += c.isLetterOrNumber() && c.unicode() < 0x80 ? static_cast<char>(c.unicode()) : '_';
    return name.empty() ? std::string("_") : name;
}

// Names a parameterised test's instances after their parameters: a text, or a case's `name`.
struct CaseNames {
    template <class P>
    std::string operator()(const testing::TestParamInfo<P>& info) const
    {
        if constexpr (std::is_convertible_v<const P&, QString>)
            return caseName(info.param);
        else
            return caseName(QString::fromUtf8(info.param.name));
    }
};

// For a table that is built inside the test, with the fixture (its cases hold the fixture's controls
// or functions), and instantiated with its cases' names: the case named `name`, as a range of one,
// so that the table's loop runs that case alone. Fails the test when the table has no such case, or
// when the suite does not hold one test for each case of the table.
template <class Case>
std::span<const Case> onlyCase(std::span<const Case> cases, const char* Case::*nameOf, const char* name)
{
    const testing::TestSuite* suite = testing::UnitTest::GetInstance()->current_test_suite();
    EXPECT_EQ(static_cast<std::size_t>(suite->total_test_count()), cases.size())
        << "the instances and the table's cases differ";
    for (const Case& c : cases)
        if (std::string(c.*nameOf) == name)
            return { &c, 1 };
    ADD_FAILURE() << "the table has no case \"" << name << '"';
    return {};
}

} // namespace testing_support
