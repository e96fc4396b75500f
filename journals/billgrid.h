#pragma once
// Grid columns of the posted-bill journal and the draft list: one billindex
// row per grid row with the names of the records it refers to.

enum BillListCol : int {
    BlNo = 0,
    BlDate = 1,
    BlCode = 2,
    BlType = 3,
    BlQty = 9,
    BlTotal = 10,
    BlInTotal = 12,
    BlOutTotal = 13,
    BlPassTime = 16,
    BlBillId = 20,
    BlBillType = 21,
    BlLast = 29, // journal: redword; draft list: the money account's name
    BlColCount = 30,
};
