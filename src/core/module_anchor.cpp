// Gives every module library at least one translation unit.
