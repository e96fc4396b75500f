/* The spreadsheet benchmark's C peer: the same cells written as .xlsx.
   Prints the seconds spent filling and saving. */
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <xlsxwriter.h>

/* Takes the output path, the number of sheets and the rows per sheet; exits with 2 when one is
   absent and 1 when saving fails. */
int main(int argc, char** argv)
{
    if (argc < 4) return 2;
    const int sheets = atoi(argv[2]), rows = atoi(argv[3]);
    struct timespec t0, t1;
    clock_gettime(CLOCK_MONOTONIC, &t0);
    lxw_workbook* book = workbook_new(argv[1]);
    char text[32];
    for (int s = 0; s < sheets; ++s) {
        lxw_worksheet* sheet = workbook_add_worksheet(book, NULL);
        for (int r = 0; r < rows; ++r) {
            /* Numbered on across sheets: with 1000 rows each, row 5 of the second sheet is 1005,
               so no text recurs on another sheet. */
            const int row = s * rows + r;
            for (int c = 0; c < 10; ++c) {
                if (c % 2 == 0) {
                    snprintf(text, sizeof text, "\xE5\x95\x86\xE5\x93\x81%d", row);
                    worksheet_write_string(sheet, (lxw_row_t)r, (lxw_col_t)c, text, NULL);
                } else {
                    worksheet_write_number(sheet, (lxw_row_t)r, (lxw_col_t)c, row * 1.5 + c, NULL);
                }
            }
        }
    }
    /* Closing is what writes the file, so it must come before the second clock reading. */
    if (workbook_close(book) != LXW_NO_ERROR) return 1;
    clock_gettime(CLOCK_MONOTONIC, &t1);
    printf("%.6f\n", (double)(t1.tv_sec - t0.tv_sec) + (double)(t1.tv_nsec - t0.tv_nsec) / 1e9);
    return 0;
}
