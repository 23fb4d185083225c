#!/usr/bin/perl
# Lists the keys of one tag of a CDX file in index order, as "key<TAB>record".
# Arguments: the CDX file, the DBF file, the tag name, optionally a field type.
use strict;
use warnings;
use XBase;
use XBase::Index;

my ($cdx, $dbf, $tag, $type) = @ARGV;
my $table = XBase->new($dbf) or die XBase->errstr;
my $index = XBase::Index->new($cdx, 'tag' => $tag, 'dbf' => $table, ($type ? ('type' => $type) : ()))
    or die XBase::Index->errstr;
$index->prepare_select;
while (my ($key, $record) = $index->fetch) {
    print "$key\t$record\n";
}
