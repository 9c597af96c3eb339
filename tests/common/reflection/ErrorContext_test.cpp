/*
 * Checks how errors are gathered while nested data is read. Contexts form a chain from a root,
 * with one path element per step, and children normally write into the root's collection. A scope
 * is the exception: it collects apart and hands its errors up when merged. Children refer to their
 * parent, so the tests declare the parent first.
 */
#include "common/src/reflection/ErrorContext.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using reflection::ErrorContext;
using reflection::PathElement;
using Errors = ErrorContext::Errors;

TEST(ErrorContext, BuildsPathsFromElements) {
    ErrorContext root;
    // A member adds ".a", an index "[2]" and a map key "[x]". The root path is empty here, so the
    // paths begin with a dot.
    ErrorContext list(root, PathElement::member("a"));
    ErrorContext element(list, PathElement::index(2));
    element.error("Expected integer");
    ErrorContext map(root, PathElement::member("m"));
    ErrorContext entry(map, PathElement::key("x"));
    entry.error("Unknown key");
    EXPECT_EQ(root.errors(), (Errors{{".a[2]", "Expected integer"}, {".m[x]", "Unknown key"}}));
    EXPECT_TRUE(element.hasErrors());
    EXPECT_TRUE(map.hasErrors());  // children share the root's collection
}

TEST(ErrorContext, TakesTheRootPathAtOnceAndOtherPathsOnlyWhenNeeded) {
    int rootCalls = 0;
    int elementCalls = 0;
    ErrorContext root([&] {
        ++rootCalls;
        return std::string("C:\\work\\file.json");
    });
    EXPECT_EQ(rootCalls, 1);
    {
        // This context ends without an error, so its path function must not have run; building
        // paths costs nothing for data that reads well.
        ErrorContext quiet(root, PathElement::custom([&] {
                               ++elementCalls;
                               return std::string("/quiet");
                           }));
    }
    EXPECT_EQ(elementCalls, 0);
    ErrorContext child(root, PathElement::custom([&] {
                           ++elementCalls;
                           return std::string("/child");
                       }));
    child.error("one");
    // The second error uses the path built for the first, which keeps elementCalls at 1.
    child.error("two");
    EXPECT_EQ(elementCalls, 1);
    EXPECT_EQ(rootCalls, 1);
    EXPECT_EQ(child.path(), "C:\\work\\file.json/child");
}

TEST(ErrorContext, SortsByPathThenMessageAndKeepsEachPairOnce) {
    ErrorContext root("r");
    ErrorContext b(root, PathElement::member("b"));
    ErrorContext a(root, PathElement::member("a"));
    b.error("z");
    b.error("y");
    a.error("x");
    a.error("x");
    // Four reports leave three entries, since "x" under "r.a" was given twice. Paths sort before
    // messages, so the order of the calls doesn't show.
    const Errors expected{{"r.a", "x"}, {"r.b", "y"}, {"r.b", "z"}};
    EXPECT_EQ(root.errors(), expected);
    EXPECT_EQ(std::distance(root.errors().begin(), root.errors().end()), 3);
}

TEST(ErrorContext, ScopeReachesItsParentOnlyWhenMerged) {
    ErrorContext root;
    root.error("already");
    ErrorContext member(root, PathElement::member("v"));
    // The element none() adds nothing to the path, so errors inside the scope still read ".v[0]".
    ErrorContext scope(member, PathElement::none(), ErrorContext::scope);
    EXPECT_FALSE(scope.hasErrors());
    ErrorContext element(scope, PathElement::index(0));
    element.error("bad");
    element.error("already");
    EXPECT_EQ(root.errors().size(), 1u);
    scope.mergeIntoParent();
    // A second merge changes nothing. "already" appears twice in the result because its paths
    // differ: the empty root path and ".v[0]".
    scope.mergeIntoParent();
    EXPECT_EQ(root.errors(), (Errors{{"", "already"}, {".v[0]", "already"}, {".v[0]", "bad"}}));
}

}  // namespace
