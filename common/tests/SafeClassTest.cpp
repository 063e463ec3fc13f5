#include "qarn/SafeClass.h"

#include <gtest/gtest.h>

using namespace qarn;

TEST(SafeClass, PointerListKeepsOrderAndChecksIndexes) {
    int a = 0, b = 0, c = 0;
    auto* list = new TZtList;
    list->Add(&a);
    list->Add(&b);
    list->Insert(0, &c);
    EXPECT_EQ(list->Get(0), &c);
    list->Move(0, 2);
    EXPECT_EQ(list->IndexOf(&c), 2);
    EXPECT_EQ(list->Remove(&a), 0);
    EXPECT_EQ(list->Count(), 2);
    EXPECT_THROW(list->Get(2), EStringListError);
    list->Release();
}

TEST(SafeClass, StringListTextAndCaseInsensitiveSearch) {
    auto* list = new TZtStringList;
    list->SetText("one\r\nTwo\nthree\r");
    ASSERT_EQ(list->Count(), 3);
    EXPECT_EQ(list->IndexOf("TWO"), 1);
    EXPECT_EQ(list->IndexOf("four"), -1);
    EXPECT_EQ(list->GetText(), "one\r\nTwo\r\nthree\r\n");
    int marker = 0;
    list->AddObject("x", &marker);
    EXPECT_EQ(list->GetObject(3), &marker);
    try {
        list->Get(7);
        FAIL();
    } catch (const EStringListError& e) {
        EXPECT_STREQ(e.what(), "List index out of bounds (7)");
    }
    list->Release();
}
