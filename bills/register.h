#pragma once
// Registers the bill windows with OpenBill by their bill types.

void RegisterBillWindows();
