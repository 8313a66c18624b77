# The perl peer of l2h convert: the built-in table's single-letter pairs as one tr table,
# run as   perl -CSD bench/peers/greek_tr.pl forward|reverse   over standard input.
# forward is Latin2Hellas with UpperCase (l2h convert's defaults); reverse is Hellas2Latin
# with Lower, so it lowercases what it does not map. The pairs that tr cannot express (the
# final sigma before a space, a sign or the line end) are left out; under UpperCase they
# give the same letter anyway.
use strict;
use warnings;
use utf8;

my $direction = shift // '';
if ($direction eq 'forward') {
    while (<STDIN>) {
        tr/abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ/ΑΒΓΔΕΦΓΗΙΞΚΛΜΝΟΠQΡΣΤΥΝΩΧΥΖΑΒΓΔΕΦΓΗΙΞΚΛΜΝΟΠQΡΣΤΥΝΩΧΥΖ/;
        print;
    }
} elsif ($direction eq 'reverse') {
    while (<STDIN>) {
        tr/ΑΒΓΔΕΖΗΙΚΛΜΝΞΟΠΡΣΤΥΦΧΩαβγδεζηικλμνξοπρστυφχωάέήίόύώΘΨABCDEFGHIJKLMNOPQRSTUVWXYZ/abgdezhiklmnjoprstufxwabgdezhiklmnjoprstufxwaehiouwθψabcdefghijklmnopqrstuvwxyz/;
        print;
    }
} else {
    die "usage: perl -CSD greek_tr.pl forward|reverse\n";
}
