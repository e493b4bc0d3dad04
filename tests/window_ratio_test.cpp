// The main window on a screen of pixel ratio 2: the table and the hands are
// drawn with the screen's pixels, and the mouse finds the cards it finds at
// ratio 1.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QTest>
#include <memory>

#include "dialogs/Ruleunit.h"
#include "net/Catalogue.h"
#include "support/Deals.h"
#include "support/Window.h"
#include "table/Mainunit.h"

namespace karune::testing {
namespace {

class WindowAtTwo : public ::testing::Test {
 protected:
  void SetUp() override {
    form = MakeWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    ASSERT_EQ(form->devicePixelRatioF(), 2.0) << "QT_SCALE_FACTOR is not in effect";
    form->game.ownHandle = "a";
    const char* handles[] = {"a", "b", "c"};
    for (int i = 0; i < 3; ++i) line::ApplyGameLine(form->game, line::Seat(i, 0, handles[i]));
    // The user holds the seven of diamonds, so moves first.
    const auto hands = HandsHolding({{19, 65, 0, 12, 13}, {6}, {32, 45}}, {18, 18, 17});
    line::ApplyGameLine(form->game, DealLine(DeckFromHands(hands)));
    ASSERT_TRUE(WaitShown(*form));
    ASSERT_TRUE(form->game.IsMyMove());
  }
  CardStack& Hand() { return (*form->game.players)[form->game.ownSeat].hand; }
  ImageView* Own() { return Ui(*form).Image2; }

  std::unique_ptr<TForm1> form;
};

TEST_F(WindowAtTwo, TableAndHandsHaveTheScreensPixels) {
  const MainControls ui = Ui(*form);
  EXPECT_EQ(form->view.pixelScale(), 2);
  EXPECT_EQ(ui.Image1->canvas().size(), QSize(2 * TableWidth, 2 * TableHeight));
  EXPECT_EQ(ui.Image2->canvas().size(), QSize(2 * LocalHandWidth, 2 * LocalHandHeight));
  for (ImageView* small : {ui.Image3, ui.Image4, ui.Image5, ui.Image6, ui.Image7})
    EXPECT_EQ(small->canvas().size(), QSize(2 * SmallHandWidth, 2 * SmallHandHeight));
  EXPECT_EQ(ui.Image8->canvas().size(), QSize(LocalTokenWidth, LocalTokenHeight))
      << "the tokens are pixel pictures the screen scales up";
  // The first card's left edge: two black pixels, then its own picture,
  // the card set's large picture copied pixel for pixel.
  const QImage& hand = ui.Image2->canvas();
  const QImage& face = form->cards->Images(2)[static_cast<size_t>(Hand()[0].card)];
  for (int y = 2 * (11 + 2); y < 2 * (11 + 94); ++y) {
    ASSERT_EQ(hand.pixel(0, y), OutlineBlack) << y;
    ASSERT_EQ(hand.pixel(1, y), OutlineBlack) << y;
    ASSERT_EQ(hand.pixel(2, y), face.pixel(2, y - 22)) << y;
  }
  EXPECT_EQ(form->grab().size(), form->size() * 2);
}

// Every point of the hand, in the window's own pixels, raises the card the
// hit test finds there, as at ratio 1.
TEST_F(WindowAtTwo, ClicksRaiseTheCardUnderThem) {
  const Rect area{0, 0, LocalHandWidth, LocalHandHeight};
  int checked = 0;
  for (int y : {0, 5, 10, 11, 12, 60, 106}) {
    // From 1: QTest takes the point (0, 0) for the control's middle.
    for (int x = 1; x < LocalHandWidth; x += 5) {
      CardStack& hand = Hand();
      for (int e = 0; e < hand.count; ++e) hand[e].selected = 0;
      form->view.DrawSeatHand(form->game.HandShown(form->game.ownSeat));
      ASSERT_TRUE(WaitShown(*form));
      const int want = HandCardAt(hand, x, y, area);
      if (want >= 0 && !IsCard(hand[want].card)) continue;  // the joker waits for a partner
      QTest::mouseClick(Own(), Qt::LeftButton, {}, QPoint(x, y));
      int raised = -1;
      for (int e = 0; e < hand.count; ++e)
        if (hand[e].selected) raised = e;
      ASSERT_EQ(raised, want) << x << "," << y;
      ++checked;
    }
  }
  EXPECT_GT(checked, 300);
}

// The keyboard's focus frame lies on the chosen card, two layout pixels
// wide: four of the screen's.
TEST_F(WindowAtTwo, FocusFrameLiesOnTheChosenCard) {
  Own()->setFocus();
  QTest::keyClick(Own(), Qt::Key_Home);
  const QImage& overlay = Own()->overlay();
  ASSERT_EQ(overlay.size(), QSize(2 * LocalHandWidth, 2 * LocalHandHeight));
  const int y = 2 * (11 + 40);
  for (int x = 0; x < 4; ++x) EXPECT_EQ(overlay.pixel(x, y), FocusGold) << x;
  EXPECT_NE(overlay.pixel(4, y), FocusGold);
  EXPECT_EQ(Own()->Composed().pixel(1, y), FocusGold);
}

// Told that it is on another screen, the window takes up the ratio of the
// screen it is on and draws the table again.
TEST_F(WindowAtTwo, AScreenChangeTakesUpTheScreensRatio) {
  const QImage atTwo = Ui(*form).Image1->canvas();
  form->view.SetPixelScale(1);
  ASSERT_EQ(Ui(*form).Image1->canvas().size(), QSize(TableWidth, TableHeight));
  QEvent moved(QEvent::ScreenChangeInternal);
  QCoreApplication::sendEvent(form.get(), &moved);
  EXPECT_EQ(form->view.pixelScale(), 2);
  EXPECT_EQ(Ui(*form).Image1->canvas(), atTwo);
}

// The rules dialog draws its example cards at the screen's pixels too.
TEST_F(WindowAtTwo, RulesDialogDrawsItsCardsAtTheScreensPixels) {
  TForm7 rules(*form);
  rules.Prepare();
  EXPECT_EQ(rules.Image1->canvas().size(), QSize(2 * TableWidth, 2 * TableHeight));
  const QImage& seven = form->cards->SmallImages(2)[6];
  const Rect cell = TableCellRect(6);
  EXPECT_EQ(rules.Image1->canvas().copy(2 * cell.left + 2, 2 * cell.top + 2, 44, 64),
            seven.copy(2, 2, 44, 64));
  for (ImageView* v : rules.ExampleImages())
    EXPECT_EQ(v->canvas().size(), QSize(2 * SmallWidth, 2 * SmallHeight));
}

}  // namespace
}  // namespace karune::testing
