// Line drawings for the result tiles: one per item type (12 px) and one per
// card brand (22 px), all on a 24 by 24 grid, stroked in the current colour.
// Each shape is [element name, attributes].

export const TYPE_ICON_SIZE = 12;
export const TYPE_ICON_STROKE = 1.8;
export const BRAND_ICON_SIZE = 22;
export const BRAND_ICON_STROKE = 1.6;

const CARD_FRAME = ["rect", { x: "2.5", y: "5", width: "19", height: "14", rx: "2" }];

export const TYPE_DRAWINGS = Object.freeze({
  login: [
    ["circle", { cx: "7.5", cy: "15.5", r: "4.5" }],
    ["path", { d: "M10.7 12.3 20.5 2.5" }],
    ["path", { d: "M16.5 6.5l3 3" }],
    ["path", { d: "M14 9l2 2" }],
  ],
  card: [CARD_FRAME, ["path", { d: "M2.5 10h19" }], ["path", { d: "M6 15h4" }]],
  identity: [
    ["circle", { cx: "12", cy: "8", r: "4" }],
    ["path", { d: "M4 21c0-4.4 3.6-7 8-7s8 2.6 8 7" }],
  ],
  secure_note: [
    ["path", { d: "M6 2.5h8.5L19 7v14.5H6z" }],
    ["path", { d: "M14.5 2.5V7H19" }],
    ["path", { d: "M9 12h7" }],
    ["path", { d: "M9 16h7" }],
  ],
  unknown: [["rect", { x: "4", y: "4", width: "16", height: "16", rx: "2" }]],
});

export const TYPE_LABELS = Object.freeze({
  login: "Login",
  card: "Card",
  identity: "Identity",
  secure_note: "Secure note",
  unknown: "Item",
});

export const BRAND_DRAWINGS = Object.freeze({
  mastercard: [
    ["circle", { cx: "9", cy: "12", r: "5.5" }],
    ["circle", { cx: "15", cy: "12", r: "5.5" }],
  ],
  visa: [
    ["path", { d: "M4 6.5l5.5 11 5.5-11" }],
    ["path", { d: "M15.5 6.5H20" }],
  ],
  amex: [
    CARD_FRAME,
    ["path", { d: "M6.5 16l3-8 3 8" }],
    ["path", { d: "M7.6 13.2h3.8" }],
    ["path", { d: "M15 10h3.5M15 14h3.5" }],
  ],
  discover: [CARD_FRAME, ["circle", { cx: "14.5", cy: "12", r: "3" }], ["path", { d: "M5.5 12h4" }]],
  generic: [CARD_FRAME, ["path", { d: "M2.5 10h19" }]],
});
