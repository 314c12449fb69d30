/*
 * Declares a plain calendar date with public year, month and day.
 */
#ifndef VELLUX_DATE_H
#define VELLUX_DATE_H

// A calendar date.
class Date {
public:
    Date(int year, int month, int day);

    int getYearsOfDifference(const Date& other) const;
    static Date* getCurrentDate();

    int year;
    int month;
    int day;
};

#endif
