#pragma once

// The base of every editor control: a rectangle on the editor surface,
// optionally bound to one plug-in parameter whose normalised value it holds,
// a text style, a blend, a tool tip and auxiliary parameters.
//
// A value travels two roads: SetValueFromPlug (from the plug-in, nothing is
// sent back) and SetDirty(true) (from the user: clamped and sent to the
// plug-in's SetParameterFromGUI).

#include <functional>
#include <string>
#include <vector>

#include "IGraphicsStructs.h"
#include "heapbuf.h"
#include "kitstring.h"

class IFxBase;
class IGraphics;
class IParam;
class ITextControl;

class IControl {
public:
  // A further parameter the control follows.
  struct AuxParam {
    double mValue = 0.0;
    int mParamIdx = -1;
  };

  // paramIdx -1: no parameter.
  IControl(IFxBase* plug, IRECT rect, int paramIdx = -1,
           IChannelBlend::EBlendMethod blendMethod = IChannelBlend::kBlendAlpha);
  virtual ~IControl();
  IControl(const IControl&) = delete;
  IControl& operator=(const IControl&) = delete;

  // With the right button: PromptUserInput().
  virtual void OnMouseDown(int x, int y, IMouseMod* mod);
  virtual void OnMouseUp(int, int, IMouseMod*) {}
  virtual void OnMouseDrag(int, int, int, int, IMouseMod*) {}
  // Restores the default value, once there is one.
  virtual void OnMouseDblClick(int x, int y, IMouseMod* mod);
  virtual void OnMouseWheel(int, int, IMouseMod*, int) {}
  virtual bool OnKeyDown(int, int, int) { return false; }
  virtual void OnMouseOver(int, int, IMouseMod*) {}
  virtual void OnMouseOut() {}
  virtual void Draw(IGraphics* graphics) = 0;
  // The first value pushed becomes the default; an equal value changes nothing.
  virtual void SetValueFromPlug(double value);
  virtual void SetValueFromUserInput(double value);
  virtual void TextFromTextEntry(const char*) {}
  virtual void Hide(bool hide);
  // Greyed out: drawn at weight 0.25, not hit; back to weight 1.0 after.
  virtual void GrayOut(bool gray);
  virtual bool IsHit(int x, int y);
  // Clamps the value, marks the control dirty and, with push, sends the value
  // to the plug-in and refreshes the display controls.
  virtual void SetDirty(bool push = true);
  // Dirty stays set for one more pass when the redraw flag was set.
  virtual void SetClean();
  virtual bool IsDirty() { return mDirty; }
  // The dirty flag alone, without what an override of IsDirty() does.
  bool IsMarkedDirty() const { return mDirty; }
  virtual void OnGUIIdle() {}
  virtual void SetAuxParamValueFromPlug(int auxIndex, double value);

  // ---- The keyboard and assistive technologies.

  // What the keyboard does with the control while it has the focus.
  enum EKeyboardKind {
    kKeyboardNone = 0,  // takes no focus
    kKeyboardValue,     // the arrows step its value, Home sets the default
    kKeyboardSwitch,    // Space or Return clicks it, the arrows step its positions
    kKeyboardButton,    // Space or Return clicks it
    kKeyboardMenu,      // Space or Return opens its menu
    kKeyboardTab,       // a page tab: Space or Return shows its page
    kKeyboardArea,      // a drawing area: Space or Return opens its menu
  };
  enum EKeyAction {
    kKeyStepUp = 0,
    kKeyStepDown,
    kKeyFineUp,
    kKeyFineDown,
    kKeyCoarseUp,
    kKeyCoarseDown,
    kKeyDefault,
    kKeyActivate,
    // A drawing area's point: the one before or after (Left, Right), a
    // further one (Shift).
    kKeyPrevious,
    kKeyNext,
    kKeyFarPrevious,
    kKeyFarNext,
  };
  // The class's kind, unless the control was told to take no focus.
  EKeyboardKind GetKeyboardKind() const { return mTakesFocus ? KeyboardKind() : kKeyboardNone; }
  void SetTakesFocus(bool takes) { mTakesFocus = takes; }
  // Positions the arrows step through: a parameter's choices, else none
  // (0: steps of 1/100 of the range, 1/1000 fine, 1/10 coarse).
  virtual int KeyboardPositions() const;
  // The value a step action leads to from the current one.
  double SteppedValue(EKeyAction action) const;
  // Carries out a step or default action on the value (true when the
  // action is one for this control); activation is the editor's click.
  virtual bool OnKeyAction(EKeyAction action);
  // A list's own keys while it has the focus and is closed: Up and Down
  // (the row before or after the chosen one), Home and End (the first and
  // last), and letters and digits typed (the first row they begin, a
  // row's number for digits). True when the key was taken.
  virtual bool OnListKey(const IKeyPress&) { return false; }
  // What assistive technologies tell of the control: its name (the one
  // given, else its tool tip, else its parameter's), its value as text ("" for
  // none) and the names of its actions (AccessibleAction of the editor
  // carries them out in this order).
  void SetAccessibleName(const char* name) { mAccessibleName = name ? name : ""; }
  virtual std::string GetAccessibleName() const;
  // The value as text: what the source given says, else the name of the
  // position given for it, else the class's own (a parameter's display
  // text; "on" and "off", or "2 of 3", for a switch whose parameter has
  // none).
  virtual std::string GetAccessibleValue() const;
  void SetAccessibleValueSource(std::function<std::string()> source) {
    mAccessibleValueSource = std::move(source);
  }
  void SetAccessibleValueNames(std::vector<std::string> names) {
    mAccessibleValueNames = std::move(names);
  }
  // Whether its positions are told by names of their own (a source, or
  // names other than "off" and "on"): a switch of two such positions is a
  // choice between them, not one that is on or off.
  bool NamesItsPositions() const;
  std::vector<std::string> GetAccessibleActions() const;
  // Its description: the tool tip (readers leave out what the name said).
  std::string GetAccessibleDescription() const;
  // Shown to assistive technologies though it takes no focus: a text they
  // read (its name then says what it is, its value what it shows) or a
  // level (its value source gives the level, 0..1).
  enum EAccessibleDisplay { kAccessibleHidden = 0, kAccessibleText, kAccessibleLevel };
  void SetAccessibleDisplay(EAccessibleDisplay d) { mAccessibleDisplay = d; }
  EAccessibleDisplay GetAccessibleDisplay() const { return mAccessibleDisplay; }
  void SetAccessibleLevelSource(std::function<double()> source) {
    mAccessibleLevelSource = std::move(source);
  }
  // The level a level display shows (0..1), -1 for none.
  double GetAccessibleLevel() const { return mAccessibleLevelSource ? mAccessibleLevelSource() : -1.0; }

  // Prompts for the parameter's value: a popup menu over the control for
  // parameters with display texts, else a 40 x 16 text entry on its centre.
  void PromptUserInput();
  void PromptUserInput(IRECT* rect);

  // Auxiliary parameters.
  void AddAuxParam(int paramIdx);
  AuxParam* GetAuxParam(int index);
  // Position of the first entry with that parameter, -1 when none.
  int AuxParamIdx(int paramIdx) const;
  int NAuxParams() const { return mAuxParams.GetSize(); }
  void SetAllAuxParamsFromGUI();

  // Accessors.
  IFxBase* GetPlug() const { return mPlug; }
  // The editor the control is attached to; before that, the editor that
  // shows the plug-in's parameters; null without one.
  IGraphics* GetGUI() const;
  void SetGUI(IGraphics* gui) { mGUI = gui; }
  int ParamIdx() const { return mParamIdx; }
  IParam* GetParam() const;
  double GetValue() const { return mValue; }
  void SetValue(double value) { mValue = value; }
  double GetDefaultValue() const { return mDefaultValue; }
  void SetDefaultValue(double value) { mDefaultValue = value; }
  void Clamp(double lo, double hi) {
    mClampLo = lo;
    mClampHi = hi;
  }
  double GetClampLo() const { return mClampLo; }
  double GetClampHi() const { return mClampHi; }
  IRECT* GetRECT() { return &mRECT; }
  IRECT* GetTargetRECT() { return &mTargetRECT; }
  void SetRECT(const IRECT& r) { mRECT = r; }
  void SetTargetArea(const IRECT& r) { mTargetRECT = r; }
  IText* GetText() { return &mText; }
  void SetText(const IText& text) { mText = text; }
  const IChannelBlend* GetBlend() const { return &mBlend; }
  IChannelBlend* GetBlend() { return &mBlend; }
  bool IsHidden() const { return mHide; }
  bool IsGrayed() const { return mGrayed; }
  bool GetRedraw() const { return mRedraw; }
  void SetRedraw(bool redraw) { mRedraw = redraw; }
  bool GetDisablePrompt() const { return mDisablePrompt; }
  void DisablePrompt(bool disable) { mDisablePrompt = disable; }
  bool GetMOWhenGrayed() const { return mMOWhenGrayed; }
  void SetMOWhenGrayed(bool allow) { mMOWhenGrayed = allow; }
  bool GetDblAsSingleClick() const { return mDblAsSingleClick; }
  void SetDblAsSingleClick(bool single) { mDblAsSingleClick = single; }
  int GetTextEntryLength() const { return mTextEntryLength; }
  void SetTextEntryLength(int length) { mTextEntryLength = length; }
  // The bytes of UTF-8 a text entry over the control may hold (0: any),
  // with or without a parameter.
  int GetTextEntryBytes() const { return mTextEntryBytes; }
  void SetTextEntryBytes(int bytes) { mTextEntryBytes = bytes; }
  // Text controls that show the parameter's display text and its name; not
  // owned (the editor owns them as it owns every attached control).
  ITextControl* GetValDisplayControl() const { return mValDisplayControl; }
  void SetValDisplayControl(ITextControl* control) { mValDisplayControl = control; }
  ITextControl* GetNameDisplayControl() const { return mNameDisplayControl; }
  void SetNameDisplayControl(ITextControl* control) { mNameDisplayControl = control; }
  const char* GetTooltip() const { return mTooltip.Get(); }
  void SetTooltip(const char* tooltip) { mTooltip.Set(tooltip); }

protected:
  // The keyboard kind of the control's class.
  virtual EKeyboardKind KeyboardKind() const { return kKeyboardNone; }

  int mTextEntryLength = 7;
  int mTextEntryBytes = 0;
  IText mText;
  IFxBase* mPlug;
  IGraphics* mGUI = nullptr;
  IRECT mRECT, mTargetRECT;
  int mParamIdx;
  KIT_TypedBuf<AuxParam> mAuxParams;
  double mValue = 0.0;
  double mDefaultValue = -1.0;
  double mClampLo = 0.0, mClampHi = 1.0;
  bool mDirty = true;
  bool mHide = false;
  bool mGrayed = false;
  bool mRedraw = false;
  bool mDisablePrompt = true;
  bool mDblAsSingleClick = false;
  bool mMOWhenGrayed = false;
  IChannelBlend mBlend;
  ITextControl* mValDisplayControl = nullptr;
  ITextControl* mNameDisplayControl = nullptr;
  KIT_String mTooltip;
  std::string mAccessibleName;
  std::function<std::string()> mAccessibleValueSource;
  std::vector<std::string> mAccessibleValueNames;
  EAccessibleDisplay mAccessibleDisplay = kAccessibleHidden;
  std::function<double()> mAccessibleLevelSource;
  bool mTakesFocus = true;
};
