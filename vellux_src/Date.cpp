/*
 * Builds dates from the local clock and compares their years.
 */
#include "Date.h"

#include <cstdlib>
#include <ctime>

Date::Date(int year, int month, int day) : year(year), month(month), day(day) {
}

int Date::getYearsOfDifference(const Date& other) const {
    return std::abs(year - other.year);
}

Date* Date::getCurrentDate() {
    const std::time_t now = std::time(nullptr);
    std::tm local;
    // tm_year counts from 1900 and tm_mon from 0.
    localtime_r(&now, &local);
    return new Date(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}
