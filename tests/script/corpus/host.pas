var f: widestring; p: TPoint; k: Integer;
begin
  NextNum(12);
  setDecalageAvance(False);
  Copy;
  f := findnext;
  p.x := SecsPerDay;
  k := Ord(taCenter);
  WriteLn(Copy(f + 'abc', 1, 2), p.x, k, FloatToStr(2/24 + 15/1440), FormatDateTime('yyyy', Now) <> '');
end.
