// The plug-in page's sections: input, distortion, filter, equaliser with its
// two pages, sub-band processor, preset row, information display and output.
// Every position follows the loaded images' sizes (w: width, h: the height of
// one frame), halves truncated.

#include <cstdio>

#include "DistoFxControls.h"
#include "Eq4Band.h"
#include "HarshbloomEditor.h"
#include "HarshbloomLayout.h"
#include "IGraphics.h"
#include "UiControls.h"
#include "programs/ParameterTags.h"

using HarshbloomLayout::h;
using HarshbloomLayout::kKnobFrames;
using HarshbloomLayout::w;

// Builds a text control on the parameter path and files it under one page, so the page switch
// shows and hides it with the rest of that page. The pointer is returned so callers can keep it in
// mLinks.valueTexts and write to it later.
ITextControl* HarshbloomEditor::attachText(IGraphics* g, ePage page, const IRECT& r, const char* text,
                                     IText* style) {
  ITextControl* c = new ITextControl(plug(), r, style, text);
  attachToPage(g, page, c);
  return c;
}

// The input row. Volume, DC-offset and saturation knobs sit on parameters 0, 1 and 2, the
// saturation-mode switch on 3 and the channel-mode switch on 4. All of them go on the plug-in
// page.
void HarshbloomEditor::initInputUnit(IGraphics* g) {
  // Each image is loaded by resource number and file with its frame count: knobs use kKnobFrames,
  // and switches use one frame per position, e.g. five for the channel mode.
  IBitmap bv = g->LoadIBitmap(3023, "resources/img/knobs/volume_knob.png", kKnobFrames);
  IBitmap bs = g->LoadIBitmap(3021, "resources/img/knobs/io_sat.png", kKnobFrames);
  IBitmap bo = g->LoadIBitmap(3001, "resources/img/knobs/offset_knob.png", kKnobFrames);
  IBitmap bc = g->LoadIBitmap(1002, "resources/img/buttons/channel_mode_button.png", 5);
  IBitmap bm = g->LoadIBitmap(1023, "resources/img/buttons/sat_mode_button.png", 3);

  // xd and xs follow the volume knob, which starts at x 55. With a volume knob 60 wide and a
  // saturation knob 40 wide, xd is 135 and xs is 195, so the saturation knob starts w(bs) + 20
  // after the offset knob.
  const int xd = w(bv) + 75;           // DC-offset knob
  const int xs = w(bv) + 95 + w(bs);   // saturation knob
  // cv is half the volume knob's width, not its centre. Adding the knob's x of 55 gives the
  // centre, so the label spanning cv + 25 to cv + 85 lies 30 pixels each side of 55 + cv.
  const int cv = w(bv) / 2;
  const int cd = xd + w(bs) / 2;       // centred with the saturation knob's width
  const int cs = xs + w(bs) / 2;
  IText* t = &mTextLabel;

  // Centred under the saturation knob: (w(bs) - w(bm)) / 2 shifts the narrower switch so both
  // midlines meet, e.g. 40 and 24 wide give an offset of 8. At h(bs) + 659 it sits below the
  // knob's caption row.
  attachToPage(g, kPlugPage,
               new ISwitchControl(plug(), xs + (w(bs) - w(bm)) / 2, h(bs) + 659, 3, &bm));
  attachToPage(g, kPlugPage, new ITextControl(plug(), IRECT(cv + 25, 612, cv + 85, 628), t, "In-Vol"));
  // The volume knob sits 15 pixels above the offset and saturation knobs (627 against 642), so its
  // label and caption rows are raised by the same amount.
  attachToPage(g, kPlugPage, new IKnobMultiControl(plug(), 55, 627, 0, &bv));
  attachToPage(g, kPlugPage,
               new IRnCaptionControl(plug(), IRECT(cv + 25, h(bv) + 627, cv + 85, h(bv) + 643), 0, t,
                                     kCaptionDecibel));
  attachToPage(g, kPlugPage,
               new ITextControl(plug(), IRECT(cd - 30, 627, cd + 30, 643), t, "DC-Offset"));
  attachToPage(g, kPlugPage, new IKnobMultiControl(plug(), xd, 642, 1, &bo));
  attachToPage(g, kPlugPage,
               new IRnCaptionControl(plug(), IRECT(cd - 30, h(bs) + 642, cd + 30, h(bs) + 658), 1, t,
                                     kCaptionBipolar));
  attachToPage(g, kPlugPage, new ITextControl(plug(), IRECT(cs - 30, 627, cs + 30, 643), t, "In-Sat"));
  attachToPage(g, kPlugPage, new IKnobMultiControl(plug(), xs, 642, 2, &bs));
  attachToPage(g, kPlugPage,
               new IRnCaptionControl(plug(), IRECT(cs - 30, h(bs) + 642, cs + 30, h(bs) + 658), 2, t,
                                     kCaptionPercent));
  // Centred under the volume knob at 55 + cv. It is kept in the kInputModeTip slot because
  // valueTexts also holds controls whose tool tip, not text, follows the parameters.
  ISwitchControl* mode = new ISwitchControl(plug(), 55 + cv - w(bc) / 2, h(bv) + 644, 4, &bc);
  attachToPage(g, kPlugPage, mode);
  mLinks.valueTexts[kInputModeTip] = mode;
}

// The distortion section: curve editor and preview, the type display with its arrows, the crusher
// row and the dynamic shaper. Parameters 5 to 21 are bound here.
void HarshbloomEditor::initDistoUnit(IGraphics* g) {
  IBitmap bon = g->LoadIBitmap(1032, "resources/img/switches/on_off.png", 2);
  IBitmap bd = g->LoadIBitmap(3004, "resources/img/knobs/distortion_knob.png", kKnobFrames);
  IBitmap bb = g->LoadIBitmap(3002, "resources/img/knobs/bit_crash_knob.png", kKnobFrames);
  IBitmap br = g->LoadIBitmap(3005, "resources/img/knobs/sample_rate_knob.png", kKnobFrames);
  IBitmap bg = g->LoadIBitmap(3003, "resources/img/knobs/gate_knob.png", kKnobFrames);
  IBitmap bw = g->LoadIBitmap(3011, "resources/img/knobs/shaper_width_knob.png", kKnobFrames);
  IBitmap bt = g->LoadIBitmap(3009, "resources/img/knobs/RN_DynShaper_Type_3_states_40px.png", 3);
  IBitmap bprev = g->LoadIBitmap(1020, "resources/img/buttons/prev_button.png", 2);
  IBitmap bnext = g->LoadIBitmap(1016, "resources/img/buttons/next_button.png", 2);
  IBitmap bi = g->LoadIBitmap(1010, "resources/img/buttons/interp_mode_button.png", 2);
  IBitmap bmode = g->LoadIBitmap(1015, "resources/img/buttons/mode_button.png", 2);
  IBitmap bdm = g->LoadIBitmap(5001, "resources/img/buttons/disto_mode_button_3_states.png", 3);
  IBitmap binv = g->LoadIBitmap(1011, "resources/img/buttons/invert_button_48x40.png", 2);
  IBitmap bpv = g->LoadIBitmap(2003, "resources/img/displays/disto_preview_display.png", 1);
  IBitmap bcv = g->LoadIBitmap(2002, "resources/img/displays/disto_curve_display.png", 1);
  IBitmap bn = g->LoadIBitmap(2004, "resources/img/displays/disto_name_display.png", 1);
  IBitmap bpol = g->LoadIBitmap(1019, "resources/img/buttons/signal_pos_neg_both_48x60.png", 3);
  IBitmap brs = g->LoadIBitmap(1022, "resources/img/buttons/restore_on_off_48x40.png", 2);
  IBitmap bpre = g->LoadIBitmap(5005, "resources/img/buttons/pre_3_states.png", 3);
  IBitmap bpost = g->LoadIBitmap(5004, "resources/img/buttons/post_3_states.png", 3);

  // 325 is half the editor's width of 650, so subtracting half a bitmap's width centres the curve
  // and type displays.
  const int xc = 325 - w(bcv) / 2;  // curve display, on the editor's middle column
  const int xn = 325 - w(bn) / 2;   // type display
  // xr and xm place the shaper from the curve display's width. The width and shape knobs follow at
  // 15-pixel gaps: with xr at 400 and both knobs 40 wide, xw is 455 and xt is 510.
  const int xr = 479 - w(bcv) / 2;  // shaper amount knob
  const int xm = 478 - w(bcv) / 2;  // shaper switches
  const int xw = xr + w(bd) + 15;   // width knob
  const int xt = xw + w(bw) + 15;   // waveform knob
  const int b = w(bb);              // the crusher row's spacing
  IText* t = &mTextLabel;

  // The picture set is read once from the model. The draw area gets the curve buffers sized
  // kCurvePicturePoints, the preview gets the preview buffers sized kPreviewPicturePoints, and
  // both get the same lock.
  const HarshbloomModel::Pictures pictures = mModel.pictures();
  using Rawnfield::IRnDistortionCurveEditor;
  IRnDistortionCurveEditor* area = new IRnDistortionCurveEditor(plug(), this, pictures.distoCurve, pictures.shaperCurve, kCurvePicturePoints, xc, 123, &bcv,
      IChannelBlend::kBlendAlpha, pictures.lock);
  area->SetTooltip("Distortion Curve Draw Area");
  area->EnableHighlight(true);
  IRnDistortionCurveEditor* preview = new IRnDistortionCurveEditor(plug(), this, pictures.distoPreview, pictures.shaperPreview, kPreviewPicturePoints, 57, 123, &bpv,
      IChannelBlend::kBlendAlpha, pictures.lock);
  preview->SetTooltip("Distortion Curve Signal Preview");
  preview->EnableHighlight(false);
  // The area is given the preview as companion before either is attached. Each is also listed
  // under its own display flag, so the timer redraws it when the model raises kCurveEditor or
  // kCurvePreview.
  area->SetCompanion(preview);
  attachToPage(g, kPlugPage, area);
  attachToPage(g, kPlugPage, preview);
  mLinks.curveEditor = area;
  mLinks.curvePreview = preview;
  mLinks.displays[kCurveEditor].push_back(area);
  mLinks.displays[kCurvePreview].push_back(preview);
  // The drawn curve starts as the curve the model holds.
  area->attachToEditor();

  // Plain labels go on the plug-in page in the caller's style. The control is returned so
  // valueText can keep it in a slot.
  auto text = [&](IRECT r, const char* s, IText* style) {
    ITextControl* c = new ITextControl(plug(), r, style, s);
    attachToPage(g, kPlugPage, c);
    return c;
  };
  auto valueText = [&](eValueText which, IRECT r, const char* s, IText* style) {
    mLinks.valueTexts[which] = text(r, s, style);
  };
  // Builds a stepping switch that binds no parameter of its own (-1) and moves the target
  // parameter through the given number of positions. It reads the current position from a
  // reference to the model's held value; wrap decides whether stepping past an end comes round.
  auto modeStep = [&](const IBitmap& bitmap, int x, int y, int target, int positions,
                      const double& value, bool wrap, int direction) {
    IRnModeSwitch* c =
        new IRnModeSwitch(plug(), x, y, -1, target, positions, value, &bitmap, wrap, direction);
    attachToPage(g, kPlugPage, c);
    return c;
  };
  namespace Tags = Rawnfield::Harshbloom;

  text(IRECT(xc, h(bcv) + 126, xc + w(bcv), h(bcv) + 142), "Distortion Curve", t);
  text(IRECT(w(bpv) / 2 - 7, h(bpv) + 126, w(bpv) / 2 + 122, h(bpv) + 142), "Curve Preview", t);
  valueText(kInterpolationText,
            IRECT(w(bpv) / 2 - 7, h(bpv) + 141, w(bpv) / 2 + 122, h(bpv) + 157), "interpolation",
            t);
  Rawnfield::IRnDistoPresetMenu* menu =
      new Rawnfield::IRnDistoPresetMenu(plug(), this, xn, 99, t, &bn, COLOR_TRANSPARENT);
  menu->SetTooltip("Drop-Down Distortion Curve Selection");
  attachToPage(g, kPlugPage, menu);
  // The amount label and caption for the distortion knob at x 197. w(bd)/2 + 167 to w(bd)/2 + 227
  // lies 30 pixels each side of 197 + w(bd)/2, the knob's centre.
  text(IRECT(w(bd) / 2 + 167, 206, w(bd) / 2 + 227, 222), "Amount", t);
  attachToPage(g, kPlugPage,
               new ICaptionControl(plug(), IRECT(w(bd) / 2 + 167, h(bd) + 221, w(bd) / 2 + 227, h(bd) + 237), 9, t));
  // The crusher row pitches b + 15 from x 55. With b at 40 the knobs start at 55, 110 and 165, and
  // the label centres fall at 75, 130 and 185.
  text(IRECT(b / 2 + 25, 221, b / 2 + 85, 237), "BitCrash", t);
  // The bit-depth, sample-rate and gate texts start with fixed words. The editor's timer replaces
  // them with the texts the model works out from those parameters.
  valueText(kBitDepthText, IRECT(b / 2 + 25, h(bb) + 236, b / 2 + 85, h(bb) + 252), "64 bit", t);
  text(IRECT(b + 40 + b / 2, 221, b + 100 + b / 2, 237), "SmpRate", t);
  valueText(kSampleRateText, IRECT(b + 40 + b / 2, h(bb) + 236, b + 100 + b / 2, h(bb) + 252),
            "44100 Hz", t);
  text(IRECT(2 * b + 55 + b / 2, 221, 2 * b + 115 + b / 2, 237), "Gate", t);
  valueText(kGateText, IRECT(2 * b + 55 + b / 2, h(bb) + 236, 2 * b + 115 + b / 2, h(bb) + 252),
            "-oo dB", t);
  // Parameter 8 switches the distortion unit on and off. Below it, amount (9) is a knob, while
  // mode (11), polarity (13), pre (14) and post (15) are plain switches.
  attachToPage(g, kPlugPage, new ISwitchControl(plug(), 45, 81, 8, &bon));
  attachToPage(g, kPlugPage, new IKnobMultiControl(plug(), 197, 221, 9, &bd));
  // The type steps through its 43 positions and stops at both ends.
  const double& type = mModel.heldValue(Tags::kDistortionType);
  // Both arrows drive parameter 10 and flank the type display: one ends where the display begins,
  // the other starts at its right edge.
  modeStep(bprev, xn - w(bprev), 99, 10, 43, type, false, kSwitchDown);
  modeStep(bnext, xn + w(bn), 99, 10, 43, type, false, kSwitchUp);
  // Interpolation (parameter 12) has three positions and wraps, so stepping up from the last
  // returns to the first.
  modeStep(bi, 197, 144, 12, 3, mModel.heldValue(Tags::kDistortionInterpMode), true, kSwitchUp)
      ->SetTooltip("Distortion Curve Interpolation");
  attachToPage(g, kPlugPage, new ISwitchControl(plug(), 197, 123, 11, &bdm));
  attachToPage(g, kPlugPage, new ISwitchControl(plug(), 197, 165, 13, &bpol));
  attachToPage(g, kPlugPage, new ISwitchControl(plug(), 66, 101, 14, &bpre));
  attachToPage(g, kPlugPage, new ISwitchControl(plug(), 131, 101, 15, &bpost));
  // The restore button is built on the editor rather than on the parameter path and binds no
  // parameter.
  IRnRestoreCurveButton* restore = new IRnRestoreCurveButton(this, 197, 186, -1, &brs);
  restore->SetTooltip("Restore Original Curve");
  attachToPage(g, kPlugPage, restore);
  attachToPage(g, kPlugPage, new IKnobMultiControl(plug(), 55, 236, 5, &bb));
  attachToPage(g, kPlugPage, new IKnobMultiControl(plug(), b + 70, 236, 6, &br));
  attachToPage(g, kPlugPage, new IKnobMultiControl(plug(), 2 * b + 85, 236, 7, &bg));
  const int cr = xr + w(bd) / 2;
  text(IRECT(cr - 30, 206, cr + 30, 222), "Amount", t);
  attachToPage(g, kPlugPage, new IKnobMultiControl(plug(), xr, 221, 16, &bd));
  attachToPage(g, kPlugPage,
               new ICaptionControl(plug(), IRECT(cr - 30, h(bd) + 221, cr + 30, h(bd) + 237), 16, t));
  // The shaper's invert (18), mode (20, four positions, wrapping) and polarity (21) share the
  // column at xm. Polarity reuses the distortion polarity's three-state image.
  attachToPage(g, kPlugPage, new ISwitchControl(plug(), xm, 144, 18, &binv));
  modeStep(bmode, xm, 123, 20, 4, mModel.heldValue(Tags::kDynShaperMode), true, kSwitchUp);
  attachToPage(g, kPlugPage, new ISwitchControl(plug(), xm, 165, 21, &bpol));
  const int cw = xw + w(bw) / 2;
  text(IRECT(cw - 30, 221, cw + 30, 237), "Width", t);
  attachToPage(g, kPlugPage, new IKnobMultiControl(plug(), xw, 236, 17, &bw));
  // The width caption's row uses the crusher knobs' height, since the width knob sits at y 236
  // like them.
  attachToPage(g, kPlugPage,
               new ICaptionControl(plug(), IRECT(cw - 30, h(bb) + 236, cw + 30, h(bb) + 252), 17, t));
  const int ct = xt + w(bw) / 2;
  text(IRECT(ct - 30, 221, ct + 30, 237), "Shape", t);
  // Parameter 19's knob image has only three frames. Its name comes from the model through the
  // kShaperTypeText slot, not a caption.
  attachToPage(g, kPlugPage, new IKnobMultiControl(plug(), xt, 236, 19, &bt));
  valueText(kShaperTypeText, IRECT(ct - 30, h(bb) + 236, ct + 30, h(bb) + 252), "shape", t);
  // The shaper-mode text uses the right-aligned style and spans 129 pixels from the curve
  // display's left edge.
  valueText(kShaperModeText, IRECT(xc, 246, xc + 129, 262), "shaper mode", &mTextRight);
}

// The filter section: drive, cutoff, resonance and transition knobs, the balance slider and the
// two filter-type menus. Parameters 22 to 29 are bound here, skipping 27 and 28.
void HarshbloomEditor::initFilterUnit(IGraphics* g) {
  IBitmap bon = g->LoadIBitmap(1032, "resources/img/switches/on_off.png", 2);
  IBitmap bh = g->LoadIBitmap(4001, "resources/img/slider_handle.png", 1);
  IBitmap bsl = g->LoadIBitmap(4000, "resources/img/slider_background.png", 1);
  IBitmap bf = g->LoadIBitmap(3000, "resources/img/knobs/filter_knob.png", kKnobFrames);
  IBitmap bq = g->LoadIBitmap(3020, "resources/img/knobs/resonance_knob.png", kKnobFrames);
  IBitmap bdr = g->LoadIBitmap(3006, "resources/img/knobs/drive_knob.png", kKnobFrames);
  IBitmap btr = g->LoadIBitmap(3016, "resources/img/knobs/filter_transition_knob.png", 3);
  IBitmap bty = g->LoadIBitmap(2007, "resources/img/displays/filter_type_display.png", 1);

  // d and q set the pitch. Cutoff starts at d + 90, resonance at d + 105 + q and transition at d +
  // 125 + 2q; with d at 50 and q at 40 these are 140, 195 and 255.
  const int d = w(bdr), q = w(bq);
  const int xq = d + 105 + q;                  // resonance knob
  const int xt = d + 125 + 2 * q;              // transition knob
  // Filter 1's menu is centred under the drive knob, whose centre is 70 + d/2. The balance slider
  // starts 9 pixels right of that menu.
  const int xm1 = d / 2 + 70 - w(bty) / 2;     // filter 1 menu
  const int xb = xm1 + 9 + w(bty);             // balance slider
  const int cf = w(bf) / 2 + 90 + d;           // cutoff column
  const int cq = xq + q / 2;
  const int ct = xt + w(btr) / 2;
  IText* t = &mTextLabel;
  auto text = [&](IRECT r, const char* s) {
    ITextControl* c = new ITextControl(plug(), r, t, s);
    attachToPage(g, kPlugPage, c);
    return c;
  };

  // Drive and transition knobs sit 12 pixels lower than cutoff and resonance (350 against 338).
  // Their labels therefore start at 335 and their value rows at a fixed 385 rather than following
  // h(bf).
  text(IRECT(d / 2 + 40, 335, d / 2 + 100, 351), "In-Drive");
  text(IRECT(cf - 30, 323, cf + 30, 339), "Cutoff");
  text(IRECT(cq - 30, 323, cq + 30, 339), "Reso/BW");
  text(IRECT(ct - 30, 335, ct + 30, 351), "Transition");
  attachToPage(g, kPlugPage,
               new ICaptionControl(plug(), IRECT(d / 2 + 40, 385, d / 2 + 100, 401), 23, t));
  // Cutoff, transition and balance show texts the model works out, so they fill value-text slots.
  // Drive (23) and resonance (26) use plain captions.
  mLinks.valueTexts[kFilterCutoffText] =
      text(IRECT(cf - 30, h(bf) + 338, cf + 30, h(bf) + 354), "cutoff");
  attachToPage(g, kPlugPage,
               new ICaptionControl(plug(), IRECT(cq - 30, h(bf) + 338, cq + 30, h(bf) + 354), 26, t));
  mLinks.valueTexts[kFilterTransitionText] = text(IRECT(ct - 30, 385, ct + 30, 401), "transition");
  mLinks.valueTexts[kFilterBalanceText] =
      text(IRECT(xb, 421, xb + w(bsl), 437), "filter balance text");
  attachToPage(g, kPlugPage, new IKnobMultiControl(plug(), 70, 350, 23, &bdr));
  attachToPage(g, kPlugPage, new IKnobMultiControl(plug(), d + 90, 338, 25, &bf));
  attachToPage(g, kPlugPage, new IKnobMultiControl(plug(), xq, 338, 26, &bq));
  attachToPage(g, kPlugPage, new IKnobMultiControl(plug(), xt, 350, 29, &btr));
  attachToPage(g, kPlugPage, new ISwitchControl(plug(), 45, 296, 22, &bon));
  // The slider's background binds no parameter and is attached before the fader on parameter 24.
  // The fader sits one pixel higher and travels the background's full width.
  attachToPage(g, kPlugPage, new IBitmapControl(plug(), xb, 406, -1, &bsl));
  attachToPage(g, kPlugPage, new IFaderControl(plug(), xb, 405, w(bsl), 24, &bh, kHorizontal, false));
  using Rawnfield::IRnFilterUnitMenu;
  // Each menu gets the editor as its filter-data provider, which answers for its filter slot. Both
  // are listed under their own display flags, so the timer redraws them when the model raises
  // those flags.
  IRnFilterUnitMenu* menu1 = new IRnFilterUnitMenu(plug(), this, Rawnfield::kFxFilter1, xm1, 412, t,
                                                   &bty, COLOR_TRANSPARENT);
  menu1->SetTooltip("Drop-Down Left Filter 1 Type Selection");
  attachToPage(g, kPlugPage, menu1);
  // Filter 2's menu centres on xt + d/2 - 2, using the drive knob's half width.
  IRnFilterUnitMenu* menu2 =
      new IRnFilterUnitMenu(plug(), this, Rawnfield::kFxFilter2, xt + d / 2 - w(bty) / 2 - 2, 412, t,
                            &bty, COLOR_TRANSPARENT);
  menu2->SetTooltip("Drop-Down Right Filter 2 Type Selection");
  attachToPage(g, kPlugPage, menu2);
  mLinks.displays[kFilter1TypeMenu].push_back(menu1);
  mLinks.displays[kFilter2TypeMenu].push_back(menu2);
}

// Two tab buttons switch the equaliser area between the sub-band and disto-band pages. Each tab
// carries an on/off switch for its equaliser.
void HarshbloomEditor::initEqUnit(IGraphics* g) {
  IBitmap subTab = g->LoadIBitmap(1004, "resources/img/buttons/sub_band_tab.png", 2);
  IBitmap distoTab = g->LoadIBitmap(1003, "resources/img/buttons/disto_band_tab.png", 2);
  IBitmap bon = g->LoadIBitmap(1032, "resources/img/switches/on_off.png", 2);

  using Rawnfield::IEqTabButton;
  // The tabs take the editor as IEqController and bind no parameter (-1).
  mLinks.subBandTab =
      new IEqTabButton(plug(), this, 328, 294, -1, Rawnfield::kSubBandEqTab, &subTab);
  mLinks.distoBandTab =
      new IEqTabButton(plug(), this, 467, 294, -1, Rawnfield::kDistoBandEqTab, &distoTab);
  attachToPage(g, kPlugPage, mLinks.subBandTab);
  attachToPage(g, kPlugPage, mLinks.distoBandTab);
  mLinks.subBandTab->SetTooltip("Sub-Band EQ Tab Button");
  mLinks.distoBandTab->SetTooltip("Disto-Band EQ Tab Button");

  // Each switch sits on its tab, 5 pixels in and 2 down.
  mLinks.subBandEqSwitch = new ISwitchControl(plug(), 333, 296, 41, &bon);
  mLinks.distoBandEqSwitch = new ISwitchControl(plug(), 472, 296, 30, &bon);
  // The switches go to the plug-in page list, not to a tab, so they stay whichever equaliser page
  // is shown. Attached after the tabs, they come later in the control list.
  attachToPage(g, kPlugPage, mLinks.subBandEqSwitch);
  attachToPage(g, kPlugPage, mLinks.distoBandEqSwitch);

  // Both pages are built through mGraphics, not g, so it must already be set, or initEqPage
  // returns with nothing built. The tab is only activated after its page exists.
  initSubBandEqUnit(mLinks.subBandTab);
  initDistoBandEqUnit(mLinks.distoBandTab);

  // The area opens on the sub-band page, the same page showPlugPage chooses.
  mLinks.subBandTab->SetActive(true);
  onSubBandTab(true);
}

void HarshbloomEditor::initSubBandEqUnit(Rawnfield::IEqTabButton* tab) {
  // Parameters 42 to 45 are the sub-band gains from bass to high. Their texts start at
  // kSubEqBassText.
  static const int kParams[4] = {42, 43, 44, 45};
  initEqPage(mGraphics, tab, kParams, kSubEqBassText);
}

void HarshbloomEditor::initDistoBandEqUnit(Rawnfield::IEqTabButton* tab) {
  // Parameters 31 to 34 are the disto-band gains from bass to high. Their texts start at
  // kEqBassText.
  static const int kParams[4] = {31, 32, 33, 34};
  initEqPage(mGraphics, tab, kParams, kEqBassText);
}

void HarshbloomEditor::initEqPage(IGraphics* g, Rawnfield::IEqTabButton* tab, const int params[4],
                            eValueText firstText) {
  // Without a surface or a tab nothing is built, and the page's value-text slots stay null.
  if (!g || !tab) return;
  IBitmap knobs[4] = {
      g->LoadIBitmap(3012, "resources/img/knobs/eq_bass_knob.png", kKnobFrames),
      g->LoadIBitmap(3015, "resources/img/knobs/eq_low_mid_knob.png", kKnobFrames),
      g->LoadIBitmap(3014, "resources/img/knobs/eq_high_mid_knob.png", kKnobFrames),
      g->LoadIBitmap(3013, "resources/img/knobs/eq_high_knob.png", kKnobFrames),
  };
  IBitmap display = g->LoadIBitmap(2006, "resources/img/displays/eq_freq_display.png", 1);
  // The page's controls belong to its tab, which shows and hides them.
  auto attach = [&](IControl* c) {
    // AttachControl returns the control's index in the editor, and the tab keeps that index. These
    // controls skip attachToPage, so they are in no page list.
    tab->AddTabItem(g->AttachControl(c));
    return c;
  };

  // Columns start at 347 and step by b + 15, taken from the bass knob's width. With b at 40, x is
  // 347, 402, 457 and 512.
  const int b = w(knobs[0]);
  const int x[4] = {347, b + 362, 2 * b + 377, 3 * b + 392};
  // The high-mid column is centred with the low-mid knob's width.
  const int centre[4] = {x[0] + b / 2, x[1] + w(knobs[1]) / 2, x[2] + w(knobs[1]) / 2,
                         x[3] + w(knobs[3]) / 2};
  const char* const labels[4] = {"Bass", "Lo-Mid", "Hi-Mid", "High"};
  IText* const bandStyles[4] = {&mTextBandBass, &mTextBandLoMid, &mTextBandHiMid,
                                &mTextBandHigh};
  // The value rows sit right under the knobs, using the bass knob's height for all four.
  const int vt = 340 + h(knobs[0]), vb = 356 + h(knobs[0]);

  // The frequency display is attached first, so the knobs and texts come after it in the control
  // list.
  attach(new IBitmapControl(plug(), 341, 412, -1, &display));
  for (int k = 0; k < 4; ++k) {
    const int c = centre[k];
    attach(new IKnobMultiControl(plug(), x[k], 340, params[k], &knobs[k]));
    attach(new ITextControl(plug(), IRECT(c - 30, 325, c + 30, 341), &mTextLabel, labels[k]));
    // firstText + k needs the four gain texts to be consecutive in eValueText, bass first. Each
    // shows "0.0 dB" until the timer writes the model's text.
    mLinks.valueTexts[firstText + k] =
        attach(new ITextControl(plug(), IRECT(c - 30, vt, c + 30, vb), &mTextLabel, "0.0 dB"));
  }
  // Both equalisers keep their bands at the same frequencies.
  using Rawnfield::Eq4Band;
  // The frequency labels are fixed at the Eq4Band defaults and are not read from any parameter.
  // Being static, the table is made once for both pages.
  static const double kFrequencies[4] = {Eq4Band::kDefaultBassFreq, Eq4Band::kDefaultLoMiFreq,
                                         Eq4Band::kDefaultHiMiFreq, Eq4Band::kDefaultHighFreq};
  for (int k = 0; k < 4; ++k) {
    char text[32];
    // %g drops trailing zeros, so 100.0 prints "100 Hz" and 2500.0 prints "2500 Hz". snprintf
    // never writes past the 32 bytes.
    snprintf(text, sizeof text, "%g Hz", kFrequencies[k]);
    const int c = centre[k];
    attach(new ITextControl(plug(), IRECT(c - 30, 416, c + 30, 432), bandStyles[k], text));
  }
}

// The sub-band processor: gain, saturation, distortion, low-pass and high-pass around the band
// display, with a second gain. Parameters 35 to 51 are bound here.
void HarshbloomEditor::initSubBandProcUnit(IGraphics* g) {
  IBitmap bon = g->LoadIBitmap(1032, "resources/img/switches/on_off.png", 2);
  IBitmap bg = g->LoadIBitmap(3017, "resources/img/knobs/gain_knob.png", kKnobFrames);
  IBitmap bd = g->LoadIBitmap(3004, "resources/img/knobs/distortion_knob.png", kKnobFrames);
  IBitmap bf = g->LoadIBitmap(3000, "resources/img/knobs/filter_knob.png", kKnobFrames);
  IBitmap bs = g->LoadIBitmap(3022, "resources/img/knobs/saturation_knob.png", kKnobFrames);
  IBitmap bc = g->LoadIBitmap(1002, "resources/img/buttons/channel_mode_button.png", 5);
  IBitmap bl = g->LoadIBitmap(1013, "resources/img/buttons/link_on_off.png", 2);
  IBitmap bm = g->LoadIBitmap(1023, "resources/img/buttons/sat_mode_button.png", 3);
  IBitmap bb = g->LoadIBitmap(2001, "resources/img/displays/band_display.png", 1);
  IBitmap bsl = g->LoadIBitmap(1000, "resources/img/buttons/band_filter_slope.png", 4);

  // Gain, saturation, distortion and low-pass columns step by G + 15 from x 55; with G at 40 they
  // start at 55, 110, 165 and 220. The band display begins 14 pixels after the low-pass knob, and
  // the high-pass and second gain follow it.
  const int G = w(bg), F = w(bf);
  const int xs = G + 70, xd = 2 * G + 85, xlp = 3 * G + 100;  // saturation, distortion, low-pass
  const int xb = 3 * G + 114 + F;                               // band display
  const int xhp = xb + w(bb) + 14, xg2 = xhp + G + 15;          // high-pass, second gain
  const int cb = xb + w(bb) / 2;
  // centre holds each column's midline. valueRow gives a 60-pixel row under it at the gain knob's
  // height.
  const int centre[6] = {55 + G / 2, xs + w(bs) / 2, xd + w(bd) / 2,
                         xlp + F / 2, xhp + F / 2,  xg2 + G / 2};
  const int vt = 488 + h(bg), vb = 504 + h(bg);
  IText* t = &mTextLabel;
  auto valueRow = [&](int column) {
    return IRECT(centre[column] - 30, vt, centre[column] + 30, vb);
  };

  // The band display takes the editor as IBandFreqCurveProvider, whose curves come from the
  // model's bandCurve. It is redrawn when the model raises kBandFreqDisplay.
  Rawnfield::IBandFreqDispay* bands = new Rawnfield::IBandFreqDispay(plug(), this, xb, 480, &bb);
  bands->SetTooltip("Sub-/Disto-Band Frequency Display");
  attachToPage(g, kPlugPage, bands);
  mLinks.displays[kBandFreqDisplay].push_back(bands);
  attachText(g, kPlugPage, IRECT(cb - 30, 462, cb + 30, 478), "Sub-/Disto-Band Frequency", t);
  const char* const labels[6] = {"Gain", "Saturation", "Distortion",
                                 "Low-Pass", "High-Pass", "Gain"};
  for (int k = 0; k < 6; ++k)
    attachText(g, kPlugPage, IRECT(centre[k] - 30, 473, centre[k] + 30, 489), labels[k], t);
  // Gain (37), saturation (38), distortion (40) and the second gain (51) show captions. The two
  // cutoffs show the model's texts in their own slots.
  attachToPage(g, kPlugPage, new IRnCaptionControl(plug(), valueRow(0), 37, t, kCaptionDecibel));
  attachToPage(g, kPlugPage, new IRnCaptionControl(plug(), valueRow(1), 38, t, kCaptionPercent));
  attachToPage(g, kPlugPage, new ICaptionControl(plug(), valueRow(2), 40, t, true));
  mLinks.valueTexts[kSubBandCutoffText] = attachText(g, kPlugPage, valueRow(3), "LP Freq.", t);
  mLinks.valueTexts[kDistoBandCutoffText] = attachText(g, kPlugPage, valueRow(4), "HP Freq.", t);
  attachToPage(g, kPlugPage, new IRnCaptionControl(plug(), valueRow(5), 51, t, kCaptionDecibel));
  attachToPage(g, kPlugPage, new ISwitchControl(plug(), 45, 446, 35, &bon));
  attachToPage(g, kPlugPage, new IKnobMultiControl(plug(), 55, 488, 37, &bg));
  // The channel-mode switch on 36 sits under the gain column, centred on 55 + w(bs)/2. It is kept
  // as kSubBandModeTip so its tool tip follows the parameter.
  ISwitchControl* mode =
      new ISwitchControl(plug(), 55 + w(bs) / 2 - w(bc) / 2, 504 + h(bg), 36, &bc);
  attachToPage(g, kPlugPage, mode);
  mLinks.valueTexts[kSubBandModeTip] = mode;
  attachToPage(g, kPlugPage, new IKnobMultiControl(plug(), xd, 488, 40, &bd));
  attachToPage(g, kPlugPage, new IKnobMultiControl(plug(), xs, 488, 38, &bs));
  attachToPage(g, kPlugPage,
               new ISwitchControl(plug(), xs + (w(bs) - w(bm)) / 2, 504 + h(bs), 39, &bm));
  // Low-pass (47) with slope (48) and high-pass (49) with slope (50) share the filter images. Each
  // slope switch is centred under its knob by (F - w(bsl)) / 2.
  attachToPage(g, kPlugPage, new IKnobMultiControl(plug(), xlp, 488, 47, &bf));
  attachToPage(g, kPlugPage,
               new ISwitchControl(plug(), xlp + (F - w(bsl)) / 2, 504 + h(bf), 48, &bsl));
  attachToPage(g, kPlugPage, new IKnobMultiControl(plug(), xhp, 488, 49, &bf));
  attachToPage(g, kPlugPage,
               new ISwitchControl(plug(), xhp + (F - w(bsl)) / 2, 504 + h(bf), 50, &bsl));
  // The link switch on 46 is centred under the band display.
  attachToPage(g, kPlugPage, new ISwitchControl(plug(), cb - w(bl) / 2, 485 + h(bb), 46, &bl));
  attachToPage(g, kPlugPage, new IKnobMultiControl(plug(), xg2, 488, 51, &bg));
}

// The program row: load and save buttons, arrows and a menu for the factory presets, and the
// bypass.
void HarshbloomEditor::initPresetUnit(IGraphics* g) {
  IBitmap bpd = g->LoadIBitmap(2009, "resources/img/displays/preset_display.png", 1);
  IBitmap bprev = g->LoadIBitmap(1020, "resources/img/buttons/prev_button.png", 2);
  IBitmap bnext = g->LoadIBitmap(1016, "resources/img/buttons/next_button.png", 2);
  IBitmap bload = g->LoadIBitmap(1014, "resources/img/buttons/load_on_off_48x40.png", 2);
  IBitmap bsave = g->LoadIBitmap(1024, "resources/img/buttons/save_on_off_48x40.png", 2);
  IBitmap bbyp = g->LoadIBitmap(1001, "resources/img/buttons/bypass_fx_button_84x60.png", 2);

  // P, the preset display's width, places everything to its right: load at P + 93, save at P + 143
  // and bypass at P + 298.
  const int P = w(bpd);
  // Both file selectors get this one space-separated extension list and bind no parameter.
  const char kExtensions[] = "rn bgp";
  using Rawnfield::IRnFileSelector;
  // Each selector's area is exactly its button image's size.
  IRnFileSelector* load = new IRnFileSelector(plug(), this, IRECT(P + 93, 582, P + 93 + w(bload), 582 + h(bload)), -1, &bload, kFileOpen,
      "", kExtensions);
  load->SetTooltip("Program Load Button");
  load->SetPanelTitle("Load Program");
  attachToPage(g, kPlugPage, load);
  IRnFileSelector* save = new IRnFileSelector(plug(), this, IRECT(P + 143, 582, P + 143 + w(bsave), 582 + h(bsave)), -1, &bsave, kFileSave,
      "", kExtensions);
  save->SetTooltip("Program Save Button");
  save->SetPanelTitle("Save Program");
  attachToPage(g, kPlugPage, save);
  // The arrows bind no parameter, have two positions and do not wrap. They take the editor as
  // preset provider and sit either side of the preset display at x 63.
  attachToPage(g, kPlugPage,
               new IRnPresetSwitch(plug(), 63 - w(bprev), 582, -1, 2, &bprev, false, kSwitchDown,
                                   this));
  attachToPage(g, kPlugPage,
               new IRnPresetSwitch(plug(), 63 + P, 582, -1, 2, &bnext, false, kSwitchUp, this));
  // The bypass on parameter 52 sits 5 pixels above the rest of the row.
  attachToPage(g, kPlugPage, new ISwitchControl(plug(), P + 298, 577, 52, &bbyp));
  // The menu is listed under kPresetDisplay, so the timer redraws it when the model raises that
  // flag.
  Rawnfield::IRnPresetMenu* menu =
      new Rawnfield::IRnPresetMenu(plug(), this, 63, 582, &mTextLabel, &bpd, COLOR_TRANSPARENT);
  menu->SetTooltip("Drop-Down Factory Preset Selection");
  attachToPage(g, kPlugPage, menu);
  mLinks.displays[kPresetDisplay].push_back(menu);
}

void HarshbloomEditor::initQualitySwitch(IGraphics* g) {
  // The instance's quality, between the program's buttons and the bypass
  // (made after the pages, so that the controls before keep their places).
  IBitmap bpd = g->LoadIBitmap(2009, "resources/img/displays/preset_display.png", 1);
  IBitmap bq = g->LoadIBitmap(5000, "resources/img/switches/make_up_on_off.png", 2);
  // P matches initPresetUnit's, so the switch lands between save (P + 143) and bypass (P + 298).
  const int P = w(bpd);
  // The switch is centred in a 20-pixel band from y 582; a switch 14 high lands at 585. It is
  // built on the editor and binds no parameter.
  mLinks.qualitySwitch = new IRnQualitySwitch(this, P + 200, 582 + (20 - h(bq)) / 2, &bq);
  mLinks.qualitySwitch->SetTooltip("Quality: Classic or Alias-free");
  attachToPage(g, kPlugPage, mLinks.qualitySwitch);
  // The label follows the switch and ends at P + 294, four pixels before the bypass.
  attachText(g, kPlugPage, IRECT(P + 204 + w(bq), 584, P + 294, 600), "Alias-free", &mTextLabel);
}

// The information display: host text, peak level and its reset, all placed relative to the centred
// image.
void HarshbloomEditor::initDisplayUnit(IGraphics* g) {
  IBitmap bi = g->LoadIBitmap(2008, "resources/img/displays/info_display.png", 1);
  IBitmap brs = g->LoadIBitmap(1021, "resources/img/buttons/reset_on_off_48x40.png", 2);

  const int I = w(bi) / 2;  // the display is centred on the editor
  attachToPage(g, kPlugPage, new IBitmapControl(plug(), 325 - I, 708, -1, &bi));
  // The host and level texts are built on the editor rather than the parameter path. Their display
  // flags make the timer redraw them.
  IRnHostInfoText* host =
      new IRnHostInfoText(this, IRECT(375 - I, 733, 635 - I, 749), &mTextHostInfo);
  attachToPage(g, kPlugPage, host);
  mLinks.displays[kHostInfoText].push_back(host);
  IRnMaxLevelText* level =
      new IRnMaxLevelText(this, IRECT(730 - I, 733, 850 - I, 749), &mTextMaxLevel);
  // The reset button binds no parameter and is built on the editor.
  IRnResetButton* reset = new IRnResetButton(this, 675 - I, 730, -1, &brs);
  reset->SetTooltip("Reset Max Signal Level");
  attachToPage(g, kPlugPage, level);
  attachToPage(g, kPlugPage, reset);
  mLinks.displays[kMaxLevelText].push_back(level);
}

// The output row: pan, output saturation, LP/HP sweep, dry/wet, clipper, auto make-up and output
// volume. Their mode switches sit underneath.
void HarshbloomEditor::initOutputUnit(IGraphics* g) {
  IBitmap bv = g->LoadIBitmap(3023, "resources/img/knobs/volume_knob.png", kKnobFrames);
  IBitmap bp = g->LoadIBitmap(3019, "resources/img/knobs/pan_knob.png", kKnobFrames);
  IBitmap bo = g->LoadIBitmap(3021, "resources/img/knobs/io_sat.png", kKnobFrames);
  IBitmap bdw = g->LoadIBitmap(3007, "resources/img/knobs/dry_wet_knob.png", kKnobFrames);
  IBitmap bl = g->LoadIBitmap(3018, "resources/img/knobs/limiter_knob.png", kKnobFrames);
  // Drawn by no control: only its width places the limiter-mode switch.
  IBitmap bcm = g->LoadIBitmap(1012, "resources/img/buttons/clipper_mode_button.png", 4);
  IBitmap blm = g->LoadIBitmap(1112, "resources/img/buttons/limiter_mode_button.png", 2);
  IBitmap bsm = g->LoadIBitmap(1023, "resources/img/buttons/sat_mode_button.png", 3);
  IBitmap blp = g->LoadIBitmap(3008, "resources/img/knobs/lp_hq_knob.png", kKnobFrames);
  IBitmap bos = g->LoadIBitmap(1018, "resources/img/buttons/oversampling_button.png", 2);
  IBitmap bmu = g->LoadIBitmap(5000, "resources/img/switches/make_up_on_off.png", 2);
  IBitmap bsl = g->LoadIBitmap(1005, "resources/img/buttons/filter_slope.png", 2);
  IBitmap bhq = g->LoadIBitmap(1008, "resources/img/buttons/hq_filter_3_states.png", 3);

  // Right to left, one common pitch from the output saturation knob's width.
  const int W = w(bo);
  // Columns run right to left at a pitch of W + 20, ending with the clipper at 503 - W. With W at
  // 40 they are pan 223, out-sat 283, LP/HP 343, dry/wet 403 and clipper 463.
  const int xl = 503 - W, xdw = 483 - 2 * W, xlp = 463 - 3 * W, xo = 443 - 4 * W,
            xp = 423 - 5 * W;
  const int vt = 642 + h(bo), vb = 658 + h(bo);
  IText* t = &mTextLabel;
  // A column: its knob, its label and its value below.
  auto column = [&](int x, const IBitmap& knob, int param, const char* label) {
    const int c = x + W / 2;
    IKnobMultiControl* k = new IKnobMultiControl(plug(), x, 642, param, &knob);
    attachToPage(g, kPlugPage, k);
    attachText(g, kPlugPage, IRECT(c - 30, 627, c + 30, 643), label, t);
    return k;
  };
  // The caption sits under a column with the given kind of formatting, on the same centre as the
  // label.
  auto caption = [&](int x, int param, int kind) {
    const int c = x + W / 2;
    attachToPage(g, kPlugPage,
                 new IRnCaptionControl(plug(), IRECT(c - 30, vt, c + 30, vb), param, t, kind));
  };

  column(xp, bp, 53, "Pan");
  caption(xp, 53, kCaptionCentred);
  column(xlp, blp, 57, "LP/HP");
  const int clp = xlp + W / 2;
  // The sweep's text is 80 pixels wide against the others' 60, and the model writes it through
  // kSweepText.
  mLinks.valueTexts[kSweepText] =
      attachText(g, kPlugPage, IRECT(clp - 40, vt, clp + 40, vb), "freq.", t);
  column(xo, bo, 54, "Out-Sat");
  caption(xo, 54, kCaptionPercent);
  column(xdw, bdw, 62, "Dry/Wet");
  caption(xdw, 62, kCaptionPercent);
  // Only the clipper knob on 59 is listed under kLimiterLevelControl, so it alone is redrawn and
  // greyed while the limiter is off. Its caption is not listed.
  mLinks.displays[kLimiterLevelControl].push_back(column(xl, bl, 59, "Clipper"));
  caption(xl, 59, kCaptionDecibel);
  // "Auto" and "MU" are stacked above the make-up switch on 64, which is centred on x 525.
  attachText(g, kPlugPage, IRECT(513, 640, 537, 656), "Auto", t);
  attachText(g, kPlugPage, IRECT(513, 656, 537, 672), "MU", t);
  attachToPage(g, kPlugPage, new ISwitchControl(plug(), 525 - w(bmu) / 2, 675, 64, &bmu));
  const int cv = 547 + w(bv) / 2;
  // The output volume on 63 sits at 627 like the input volume. The oversampling switch on 61 is
  // centred under it.
  attachToPage(g, kPlugPage, new IKnobMultiControl(plug(), 547, 627, 63, &bv));
  attachText(g, kPlugPage, IRECT(cv - 30, 612, cv + 30, 628), "Out-Vol", t);
  attachToPage(g, kPlugPage,
               new IRnCaptionControl(plug(), IRECT(cv - 30, 627 + h(bv), cv + 30, 643 + h(bv)), 63,
                                     t, kCaptionDecibel));
  attachToPage(g, kPlugPage,
               new ISwitchControl(plug(), 547 + (w(bv) - w(bos)) / 2, 644 + h(bv), 61, &bos));
  attachToPage(g, kPlugPage,
               new ISwitchControl(plug(), xl + (w(bl) - w(bcm)) / 2, 659 + h(bl), 60, &blm));
  // The slope switch on 58 is centred under the LP/HP knob. Its row follows the clipper knob's
  // height, the same as the limiter mode.
  attachToPage(g, kPlugPage,
               new ISwitchControl(plug(), xlp + (w(blp) - w(bsl)) / 2, 659 + h(bl), 58, &bsl));
  // The output saturation mode on 55 is centred under its knob, a row lower than the caption.
  attachToPage(g, kPlugPage,
               new ISwitchControl(plug(), xo + (W - w(bsm)) / 2, 659 + h(bo), 55, &bsm));
  // The three-state HQ filter switch on 56 is centred under dry/wet. It is kept as kHqFilterTip so
  // its tool tip follows the parameter.
  ISwitchControl* hq =
      new ISwitchControl(plug(), xdw + (w(bdw) - w(bhq)) / 2, 659 + h(bl), 56, &bhq);
  attachToPage(g, kPlugPage, hq);
  mLinks.valueTexts[kHqFilterTip] = hq;
}
