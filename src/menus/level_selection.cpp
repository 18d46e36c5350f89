// Level selection: the grid built from the chosen layout, the locks, the level choice, Next and
// Back with their interstitial requests, and the back key. Bound from LevelSelection.yaml.
#include "menus/level_selection.h"

#include <algorithm>
#include <string>

#include "flow/ad_requests.h"
#include "flow/game_constants.h"
#include "flow/game_helpers.h"
#include "flow/scene_flow.h"
#include "menus/menu_common.h"
#include "platform/core/log.h"
#include "platform/core/preferences.h"
#include "platform/ui/input.h"

namespace elimia {

namespace {
// With no current AdRequests the request is dropped without a message, so leaving the screen never
// depends on ads being set up.
void requestInterstitial() {
  if (AdRequests* ads = AdRequests::current()) ads->AdmobOnly();
}
}  // namespace

// ---- SelectionSceneButtons ----

void SelectionSceneButtons::onCreate() {
  // The null check lets this scene run with no LoadingManager present.
  if (LoadingManager* loader = LoadingManager::Instance.get()) loader->HideLoading();
}

// The order matters here: the total is stored before it is read back, the layout is picked before
// its children are collected, and applyLocks comes last because it needs both LevelButtons and
// UnlockedLevelsCount.
void SelectionSceneButtons::onFirstFrame() {
  Preferences& prefs = Engine::current().prefs();
  menus::showCoins(CoinsText.get());
  prefs.setInt(GameConstants::TotalLevels, kTotalLevels);

  // Every layout is hidden first, so whichever ones the scene left active, only the selected one
  // ends up showing.
  for (const ObjectRef& layout : LevelButtonStyleParents) show(layout.get(), false);
  const int styles = static_cast<int>(LevelButtonStyleParents.size());
  if (SelectedLevelButtonStyle >= 0 && SelectedLevelButtonStyle < styles)
    LevelButtonsParent =
        LevelButtonStyleParents[static_cast<std::size_t>(SelectedLevelButtonStyle)];
  else
    LevelButtonsParent = nullptr;
  GameObject* parent = LevelButtonsParent.get();
  if (parent) {
    parent->setActive(true);
  } else {
    // A bad index is logged but does not stop the screen: with no parent the child count below is
    // 0 and every entry of LevelButtons stays empty.
    Log::error("SelectionSceneButtons on \"" + object().path() + "\": SelectedLevelButtonStyle " +
               std::to_string(SelectedLevelButtonStyle) + " names no layout (" +
               std::to_string(styles) + " entries in LevelButtonStyleParents)");
  }

  TotalLevels = std::max(0, prefs.getInt(GameConstants::TotalLevels));
  // With nothing stored the count is 1, which leaves just the first level open.
  UnlockedLevelsCount = prefs.getInt(GameConstants::UnlockedLevels, 1);

  // Sized by the level count, not by the layout, so entries may be empty and each loop over them
  // checks for null. With 15 levels, a layout of 12 buttons leaves entries 12 to 14 empty.
  LevelButtons.assign(static_cast<std::size_t>(TotalLevels), ObjectRef());
  const int children = parent ? static_cast<int>(parent->children().size()) : 0;
  if (parent && children != TotalLevels)
    Log::error("level layout \"" + parent->path() + "\" has " + std::to_string(children) +
               " buttons; expected " + std::to_string(TotalLevels));
  // The order of the children decides the level: child k is level k, counted from 0. Reordering
  // the layout therefore moves the locks and the highlight to other buttons. Children beyond
  // TotalLevels are ignored.
  for (int k = 0; k < TotalLevels && k < children; ++k)
    LevelButtons[static_cast<std::size_t>(k)] = parent->children()[static_cast<std::size_t>(k)];
  applyLocks();

  // Next stays hidden until LevelDidSelected accepts a level, since NextButtonPressed itself does
  // not check that one was chosen.
  show(Nextbutton.get(), false);
}

void SelectionSceneButtons::applyLocks() {
  for (int k = 0; k < static_cast<int>(LevelButtons.size()); ++k) {
    GameObject* button = LevelButtons[static_cast<std::size_t>(k)].get();
    if (!button) continue;
    auto* lock = button->getComponent<LevelSelectionButton>();
    if (!lock) {
      Log::error("level button \"" + button->path() + "\" has no LevelSelectionButton");
      continue;
    }
    // k counts from 0 and UnlockedLevelsCount is a number of levels. With a count of 3, indices 0
    // to 2 open, and index 3, the fourth level, reads "Finish level 3".
    if (k < UnlockedLevelsCount) {
      lock->UnlockButton();
    } else {
      lock->LockButton();
      // The button takes no taps while locked, so its face says what opens it: finishing the
      // level before it (levels are numbered from 1 on screen).
      if (UiText* t = lock->UnlockText.get()) t->text = "Finish level " + std::to_string(k);
    }
    lock->SetChosen(false);
  }
}

void SelectionSceneButtons::LevelDidSelected(int no) {
  playClick();
  // Both limits are needed, because the unlocked count can be larger than the total. With 20
  // unlocked of 15, number 15 passes the last test and is stopped by the middle one.
  if (no < 0 || no >= TotalLevels || no >= UnlockedLevelsCount) {
    // Only a wrongly bound button gets here: storing the number would start a level that
    // does not exist or is still locked.
    Log::error("level " + std::to_string(no) + " cannot be chosen (" +
               std::to_string(std::min(TotalLevels, std::max(UnlockedLevelsCount, 0))) + " of " +
               std::to_string(TotalLevels) + " levels open)");
    return;
  }
  sLevelNo = no;
  Engine::current().prefs().setInt(GameConstants::SelectedLevel, no);
  // The chosen level stands out from the others until another is chosen.
  for (int k = 0; k < static_cast<int>(LevelButtons.size()); ++k)
    if (GameObject* button = LevelButtons[static_cast<std::size_t>(k)].get())
      if (auto* b = button->getComponent<LevelSelectionButton>()) b->SetChosen(k == no);
  if (GameObject* next = Nextbutton.get(); next && !next->activeSelf()) next->setActive(true);
}

void SelectionSceneButtons::NextButtonPressed() {
  playClick();
  Engine::current().prefs().setInt(GameConstants::SelectedLevel, sLevelNo);
  loadSceneThroughLoader(GameConstants::Gameplay);
  requestInterstitial();
}

void SelectionSceneButtons::BackButtonPress() {
  playClick();
  loadSceneThroughLoader(GameConstants::MainMenu);
  requestInterstitial();
}

// Works from the stored values, and the larger one wins: 4 unlocked of 15 becomes 15, while a
// stored 20 stays 20.
void SelectionSceneButtons::UnlockAllLevels() {
  Preferences& prefs = Engine::current().prefs();
  const int total = prefs.getInt(GameConstants::TotalLevels);
  const int unlocked = std::max(prefs.getInt(GameConstants::UnlockedLevels, 1), total);
  prefs.setInt(GameConstants::UnlockedLevels, unlocked);
  // applyLocks reads this field and not the preferences, so it must be updated before the call.
  UnlockedLevelsCount = unlocked;
  applyLocks();
}

// ---- LevelSelectionButton ----

void LevelSelectionButton::LockButton() {
  if (auto* b = getComponent<UiButton>()) b->setInteractable(false);
  if (auto* t = getComponent<UiToggle>()) t->setInteractable(false);
  show(Lock.get(), true);
}

// Has to undo everything LockButton does, because UnlockAllLevels runs it on buttons that were
// locked earlier.
void LevelSelectionButton::UnlockButton() {
  if (auto* b = getComponent<UiButton>()) b->setInteractable(true);
  if (auto* t = getComponent<UiToggle>()) t->setInteractable(true);
  show(Lock.get(), false);
}

void LevelSelectionButton::SetChosen(bool chosen) {
  show(Highlight.get(), chosen);
}

// ---- SelectionScreenBackHandler ----

void SelectionScreenBackHandler::onFrame() {
  // Repeats the steps of BackButtonPress without needing the controller, and takes the scene from
  // its own MainMenuSceneName. A change to how Back leaves the screen has to be made in both
  // places.
  if (!Input::keyDown(Key::Escape)) return;
  // A second press while the main menu is already loading would start a second load.
  if (Engine::current().loadPending()) return;
  playClick();
  loadSceneThroughLoader(MainMenuSceneName);
  requestInterstitial();
}

// ---- registration ----

ELIMIA_COMPONENT(SelectionSceneButtons, Component) {
  ELIMIA_FIELD(r, sLevelNo);
  // This field, LevelButtonsParent, LevelButtons and UnlockedLevelsCount are overwritten in
  // onFirstFrame, so values given to them in the scene do not last.
  ELIMIA_FIELD(r, TotalLevels);
  ELIMIA_FIELD(r, LevelButtonsParent);
  ELIMIA_FIELD(r, LevelButtons);
  ELIMIA_FIELD(r, UnlockedLevelsCount);
  ELIMIA_FIELD(r, LevelButtonStyleParents);
  ELIMIA_FIELD(r, SelectedLevelButtonStyle);
  ELIMIA_FIELD(r, Nextbutton);
  ELIMIA_FIELD(r, CoinsText);
  ELIMIA_OP(r, LevelDidSelected);
  ELIMIA_OP(r, NextButtonPressed);
  ELIMIA_OP(r, BackButtonPress);
  ELIMIA_OP(r, UnlockAllLevels);
}

ELIMIA_COMPONENT(LevelSelectionButton, Component) {
  ELIMIA_FIELD(r, Lock);
  ELIMIA_FIELD(r, Highlight);
  ELIMIA_FIELD(r, UnlockText);
  ELIMIA_OP(r, LockButton);
  ELIMIA_OP(r, UnlockButton);
}

ELIMIA_COMPONENT(SelectionScreenBackHandler, Component) {
  ELIMIA_FIELD(r, MainMenuSceneName);
}

}  // namespace elimia
